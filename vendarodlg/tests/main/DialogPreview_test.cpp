// The preview panel's geometry, zoom boxes, scroll bars and the choices it forwards, offscreen
// over a recording main dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "platform/ui/CheckBox.h"
#include "vendarodlg/DialogPreview.h"
#include "vendarodlg/tests/main/FakePreviewOwner.h"

using namespace preview;

namespace {

// The owner is declared before the panel because the panel is constructed with it and must be
// destroyed first. Tests set the owner's fields, lay the panel out and read back the geometry of
// its controls.
class DialogPreviewTest : public ::testing::Test {
 protected:
  DialogPreviewTest() : panel(owner) { panel.OnInitDialog(); }

  // Zooms of 0 leave both boxes at their current choice, which is 100% unless a test has changed
  // it.
  void LayOut(int width, int height, bool input, bool output, bool meters) {
    panel.resize(width, height);
    panel.SetLayoutState(input, output, meters, false, 0, 0, true);
  }
  QRect At(int id) { return panel.GetDlgItem(id)->geometry(); }
  // Asks isHidden because isVisible would also need the panel itself to be on screen, and no test
  // shows it.
  bool Shown(int id) { return !panel.GetDlgItem(id)->isHidden(); }
  QComboBox* Box(int id) { return static_cast<QComboBox*>(panel.GetDlgItem(id)); }
  QStringList Items(int id) {
    QStringList items;
    for (int i = 0; i < Box(id)->count(); ++i) items << Box(id)->itemText(i);
    return items;
  }

  FakePreviewOwner owner;
  DialogPreview panel;
};

// The fixed list is 400, 200, 150, 100, 75, 50, 25. A zoom between two entries gets the index of
// the smaller one: 175 goes before 150, at 2. Listed zooms such as 50, and those beyond either
// end, give -1.
TEST(ZoomInsertPositionTest, KeepsTheListDescending) {
  const std::pair<int, int> cases[] = {{30, 6},  {60, 5},  {80, 4},  {120, 3}, {175, 2}, {300, 1},
                                       {500, -1}, {25, -1}, {50, -1}, {200, -1}, {10, -1}};
  for (const auto& [zoom, position] : cases) EXPECT_EQ(DialogPreview::ZoomInsertPosition(zoom), position) << zoom;
}

TEST_F(DialogPreviewTest, AProfileZoomIsInsertedInOrderAndSelected) {
  panel.SetLayoutState(true, true, true, false, 300, 100, false);
  EXPECT_EQ(Items(kInputZoom), QStringList({"400%", "300%", "200%", "150%", "100%", "75%", "50%", "25%"}));
  EXPECT_EQ(Box(kInputZoom)->currentText(), "300%");
  EXPECT_EQ(panel.InputZoom(), 300);
  EXPECT_EQ(Items(kOutputZoom).size(), 7) << "100 is already listed";
  EXPECT_EQ(Box(kOutputZoom)->currentText(), "100%");
  // 10 is below the smallest entry and has no insert position, yet it still enters the box, as the
  // last item.
  panel.SetLayoutState(true, true, true, false, 10, 0, false);
  EXPECT_EQ(Items(kInputZoom).last(), "10%");
  EXPECT_EQ(Box(kOutputZoom)->currentText(), "100%") << "0 leaves the box as it is";
}

// One combination of shown parts with the geometry expected for it. A rectangle left empty belongs
// to a part that the case hides, and it isn't compared.
struct LayoutCase {
  const char* name;
  bool input, output, meters;
  QRect inputWindow, outputWindow, leftMeter, rightMeter;
  QPoint mute;
};

// Two windows with a gap of 8 are 656 wide, so the first begins at (1000 - 656) / 2 + 4 = 176, and
// 12 further right when there are meters. The meters stand 24 and 12 to the left of the first
// window and are 20 shorter than it; the mute box is 4 below them. Vertically, (400 - 244) / 2 =
// 78.
TEST_F(DialogPreviewTest, LaysOutCentredFromTheSizesAndZooms) {
  // 320 x 240 pictures at 100 % are 324 x 244 windows, in a panel of 1000 x 400.
  const LayoutCase cases[] = {
      {"both with meters", true, true, true, {188, 78, 324, 244}, {520, 78, 324, 244}, {164, 78, 7, 224},
       {176, 78, 7, 224}, {168, 306}},
      {"both", true, true, false, {176, 78, 324, 244}, {508, 78, 324, 244}, {}, {}, {}},
      {"input with meters", true, false, true, {354, 78, 324, 244}, {}, {330, 78, 7, 224}, {342, 78, 7, 224}, {334, 306}},
      {"output with meters", false, true, true, {}, {354, 78, 324, 244}, {330, 78, 7, 224}, {342, 78, 7, 224}, {334, 306}},
      {"input", true, false, false, {342, 78, 324, 244}, {}, {}, {}, {}},
      {"meters alone", false, false, true, {}, {}, {492, 72, 7, 236}, {504, 72, 7, 236}, {496, 312}},
      {"none", false, false, false, {}, {}, {}, {}, {}}};
  for (const LayoutCase& c : cases) {
    LayOut(1000, 400, c.input, c.output, c.meters);
    EXPECT_EQ(Shown(kInputWindow), c.input) << c.name;
    EXPECT_EQ(Shown(kInputZoom), c.input) << c.name;
    EXPECT_EQ(Shown(kOutputWindow), c.output) << c.name;
    EXPECT_EQ(Shown(kLeftMeter), c.meters) << c.name;
    EXPECT_EQ(Shown(kMuteBox), c.meters) << c.name;
    if (c.input) {
      EXPECT_EQ(At(kInputWindow), c.inputWindow) << c.name;
    }
    if (c.input) {
      // The zoom box stands 24 above its window and begins 28 left of the window's middle.
      EXPECT_EQ(At(kInputZoom).topLeft(), c.inputWindow.topLeft() + QPoint(324 / 2 - 28, -24)) << c.name;
    }
    if (c.output) {
      EXPECT_EQ(At(kOutputWindow), c.outputWindow) << c.name;
    }
    if (c.output) {
      EXPECT_EQ(At(kOutputLabel).topLeft(), c.outputWindow.topLeft() + QPoint(4, -18)) << c.name;
    }
    if (c.meters) {
      EXPECT_EQ(At(kLeftMeter), c.leftMeter) << c.name;
      EXPECT_EQ(At(kRightMeter), c.rightMeter) << c.name;
      EXPECT_EQ(At(kMuteBox).topLeft(), c.mute) << c.name;
    }
    EXPECT_TRUE(panel.HorizontalBar()->isHidden()) << c.name;
    EXPECT_TRUE(panel.VerticalBar()->isHidden()) << c.name;
  }
}

// Both meters stand at 170, midway between the stereo positions 164 and 176.
TEST_F(DialogPreviewTest, AMonoDeviceStandsBothMetersTogether) {
  owner.mono = true;
  LayOut(1000, 400, true, true, true);
  EXPECT_EQ(At(kLeftMeter).x(), 188 - 18);
  EXPECT_EQ(At(kRightMeter).x(), 188 - 18);
}

// 640 x 480 at 50% and 320 x 240 at 200% become 320 x 240 and 640 x 480; the window's border then
// adds 4 to each dimension.
TEST_F(DialogPreviewTest, ZoomsScaleTheWindows) {
  owner.inputWidth = 640, owner.inputHeight = 480;
  panel.resize(2000, 1200);
  panel.SetLayoutState(true, true, false, false, 50, 200, true);
  EXPECT_EQ(At(kInputWindow).size(), QSize(324, 244));
  EXPECT_EQ(At(kOutputWindow).size(), QSize(644, 484));
}

TEST_F(DialogPreviewTest, ANarrowPanelGetsAHorizontalBarCentredOnTheContent) {
  LayOut(500, 400, true, true, true);
  // Content 684 wide: overflow 184, the bar's range 0 to 714 with a page of 500, at 92.
  QScrollBar* bar = panel.HorizontalBar();
  ASSERT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->value(), 92);
  EXPECT_EQ(bar->pageStep(), 500);
  // A page of 500 that starts at 215 covers the range's last position, 714, so the bar's maximum
  // is 215 and not 714.
  EXPECT_EQ(bar->maximum(), 714 - 500 + 1);
  // As without the bar: the position is at the middle of the overflow.
  EXPECT_EQ(At(kInputWindow).x(), (500 - 656) / 2 + 12 + 4);
  EXPECT_EQ(At(kLeftMeter).height(), 244 - 36) << "no 16 pixels more above a horizontal bar";

  // A line is span / 100, a page span / 20; the layout follows the bar.
  panel.OnHScroll(SB_LINEDOWN, 0);
  // The span is 714 and the division drops the remainder: a line is 7 and a page 35. Each position
  // moves the content by one pixel.
  EXPECT_EQ(bar->value(), 92 + 7);
  EXPECT_EQ(At(kInputWindow).x(), -62 - 7);
  panel.OnHScroll(SB_PAGEUP, 0);
  EXPECT_EQ(bar->value(), 99 - 35);
  panel.OnHScroll(SB_TOP, 0);
  EXPECT_EQ(bar->value(), 0);
  panel.OnHScroll(SB_LINEUP, 0);
  EXPECT_EQ(bar->value(), 0) << "clamped at 0";
  panel.OnHScroll(SB_BOTTOM, 0);
  EXPECT_EQ(bar->value(), bar->maximum()) << "the last position a page can start at";
  panel.OnHScroll(SB_THUMBTRACK, 40);
  EXPECT_EQ(bar->value(), 40);
  panel.OnHScroll(SB_ENDSCROLL, 100);
  EXPECT_EQ(bar->value(), 40);

  panel.resize(1000, 400);
  panel.Relayout();
  EXPECT_TRUE(bar->isHidden());
}

// Tests the arithmetic without a panel. Thumb codes take the thumb's position and ignore the
// current one, SB_ENDSCROLL keeps the current one, and results are held within the range: 980 plus
// a page of 50 gives 1000, not 1030.
TEST(ScrollPositionTest, LinesAndPagesOfTheSpanWithTheirClamps) {
  struct Case {
    int code, thumb, position, expected;
  };
  // A range of 0 to 1000: a line is 10, a page 50.
  const Case cases[] = {{SB_LINEDOWN, 0, 500, 510},  {SB_LINEUP, 0, 500, 490},     {SB_LINEUP, 0, 4, 0},
                        {SB_LINEDOWN, 0, 995, 1000}, {SB_PAGEDOWN, 0, 500, 550},   {SB_PAGEDOWN, 0, 980, 1000},
                        {SB_PAGEUP, 0, 30, 0},       {SB_TOP, 0, 500, 0},          {SB_BOTTOM, 0, 500, 1000},
                        {SB_THUMBTRACK, 321, 0, 321}, {SB_THUMBPOSITION, 5000, 0, 1000}, {SB_ENDSCROLL, 7, 500, 500}};
  for (const Case& c : cases)
    EXPECT_EQ(ScrollPosition(c.code, c.thumb, c.position, 0, 1000), c.expected) << "code " << c.code;
}

TEST_F(DialogPreviewTest, ALowPanelKeepsThePreviewsBelowTheirBoxes) {
  LayOut(1000, 200, true, true, false);
  // Content 256 high in 200: the vertical bar, centred at 28.
  QScrollBar* bar = panel.VerticalBar();
  ASSERT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->value(), 28);
  EXPECT_EQ(At(kInputWindow).y(), (200 - 244) / 2);
  panel.OnVScroll(SB_TOP, 0);
  // Going from 28 to 0 would move the window from -22 to 6, but its zoom box needs 24 pixels above
  // it, so 24 is the smallest y here.
  EXPECT_EQ(At(kInputWindow).y(), 24) << "near the top the previews stay under their zoom boxes";
}

// While encoding, the size comes from the row of the chosen stream, given as texts, and no longer
// from GetOutputSize; the choice box takes the label's place.
TEST_F(DialogPreviewTest, WhileEncodingTheChosenOutputGivesTheOutputSize) {
  owner.rows = {{u"640", u"480"}, {u"160", u"120"}};
  panel.FillOutputList();
  EXPECT_EQ(Items(kOutputChoice), QStringList({"Video 1", "Video 2"}));
  EXPECT_EQ(Box(kOutputChoice)->currentIndex(), 0);
  owner.encoding = true;
  LayOut(1400, 600, true, true, false);
  EXPECT_EQ(At(kOutputWindow).size(), QSize(644, 484));
  EXPECT_FALSE(Shown(kOutputLabel));
  ASSERT_TRUE(Shown(kOutputChoice));
  EXPECT_EQ(At(kOutputChoice).topLeft(), At(kOutputWindow).topLeft() + QPoint(644 - 64, 484 + 1));

  Box(kOutputChoice)->setCurrentIndex(1);
  // setCurrentIndex doesn't emit activated, which Qt sends for a user's choice, so the test emits
  // it itself.
  emit Box(kOutputChoice)->activated(1);
  EXPECT_EQ(owner.calls, std::vector<std::string>{"SelectOutputPreview 1"});
  // The owner only records the selection, so the new size, 160 x 120 plus 4, comes from the panel
  // reading its own box again.
  panel.Relayout();
  EXPECT_EQ(At(kOutputWindow).size(), QSize(164, 124));

  owner.encoding = false;
  panel.Relayout();
  EXPECT_TRUE(Shown(kOutputLabel));
  EXPECT_FALSE(Shown(kOutputChoice));
}

TEST_F(DialogPreviewTest, ZoomChangesLayOutAndApplyThroughTheMainDialog) {
  Box(kInputZoom)->setCurrentIndex(0);
  emit Box(kInputZoom)->activated(0);
  emit Box(kOutputZoom)->activated(3);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"RelayoutPreviewAndApply", "RelayoutPreviewAndApply"}));
  EXPECT_EQ(panel.InputZoomText(), u"400%");
}

TEST_F(DialogPreviewTest, AMuteTheMainDialogCannotCarryOutLeavesTheBoxAsItWas) {
  LayOut(1000, 400, true, true, true);
  auto* mute = static_cast<CheckBox*>(panel.GetDlgItem(kMuteBox));
  owner.muteResult = E_FAIL;
  QTest::mouseClick(mute, Qt::LeftButton);
  // The click asks the owner with warnings on; its failure has to leave the box unticked, or it
  // would show a mute that isn't in effect.
  EXPECT_EQ(owner.calls, std::vector<std::string>{"SetAudioMute on warn"});
  EXPECT_FALSE(panel.IsMuteOn());
  owner.muteResult = 0;
  QTest::mouseClick(mute, Qt::LeftButton);
  EXPECT_TRUE(panel.IsMuteOn());
  panel.ClearMute();
  EXPECT_FALSE(panel.IsMuteOn());
  // ClearMute also goes through the owner, but without the warning.
  EXPECT_EQ(owner.calls.back(), "SetAudioMute off");
}

TEST_F(DialogPreviewTest, CroppingRefitsTheOutputPreviewToTheCroppedSize) {
  LayOut(1000, 400, true, true, false);
  const QRect before = At(kOutputWindow);
  panel.SetLayoutState(true, true, false, true, 100, 50, false);
  // Cropping 40 on the left and 80 on the right leaves 320 - 40 - 80 = 200 of the width; the
  // height stays 240. At 50% that gives a window of 104 x 124.
  owner.crop[0] = 40, owner.crop[2] = 80;
  // The input window's working values come from a drag: start one on the left edge.
  panel.InputWindow()->OnLButtonDown({40, 120});
  panel.RefitOutputWhileCropping();
  // The refit keeps the window's x and centres it only vertically, at (400 - 124) / 2 = 138.
  EXPECT_EQ(At(kOutputWindow), QRect(before.x(), (400 - 124) / 2, 200 / 2 + 4, 240 / 2 + 4));
  panel.InputWindow()->SetCropEnabled(false);
  panel.RefitOutputWhileCropping();
  EXPECT_EQ(At(kOutputWindow).size(), QSize(164, 124)) << "the output size without crop";
}

}  // namespace
