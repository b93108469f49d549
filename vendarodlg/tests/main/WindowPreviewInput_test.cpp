// Crop dragging on the input preview window with QTest's mouse events.
#include <gtest/gtest.h>

#include <QTest>
#include <array>

#include "vendarodlg/WindowPreviewInput.h"
#include "vendarodlg/tests/main/FakePreviewOwner.h"

namespace {

// Drives the preview window with synthetic presses, moves and releases and reads the outcome from
// two stand-by objects it is wired to. The owner holds the four crop values and a log of the calls
// made on it; the panel supplies the zoom and counts refits and relayouts. A press picks a handle
// or the inside of the crop rectangle, a move rewrites the owner's crop, and a release commits it.
// The cases therefore set the crop first, then press at points worked out from the crop and the
// zoom.
struct ClampCase {
  int value, limit, expected;
};

TEST(ClampCropValueTest, MakesEvenAndKeepsInsideTheLimit) {
  // Odd values go up to the next even one, so 3 gives 4. The limit itself is out of range: 99
  // would become 100, so the highest result for a limit of 100 is 98. Negative values give 0.
  const ClampCase cases[] = {{4, 100, 4}, {3, 100, 4},    {-3, 100, 0},  {-1, 100, 0}, {0, 100, 0},
                             {98, 100, 98}, {99, 100, 98}, {100, 100, 98}, {250, 100, 98}};
  for (const ClampCase& c : cases) EXPECT_EQ(ClampCropValue(c.value, c.limit), c.expected) << c.value << ", " << c.limit;
}

class Panel : public PreviewInputPanel {
 public:
  int zoom = 100;
  int refits = 0;
  int relayouts = 0;
  int InputZoom() override { return zoom; }
  void RefitOutputWhileCropping() override { ++refits; }
  void Relayout() override { ++relayouts; }
};

class WindowPreviewInputTest : public ::testing::Test {
 protected:
  WindowPreviewInputTest() {
    window.resize(700, 520);
    window.Init(&owner, &panel);
    window.SetCropEnabled(true);
  }
  void SetCrop(int left, int top, int right, int bottom) {
    owner.crop[0] = left, owner.crop[1] = top, owner.crop[2] = right, owner.crop[3] = bottom;
  }
  std::array<int, 4> Crop() const { return {owner.crop[0], owner.crop[1], owner.crop[2], owner.crop[3]}; }
  void Press(QPoint at) { QTest::mousePress(&window, Qt::LeftButton, {}, at); }
  void Move(QPoint to) { QTest::mouseMove(&window, to); }
  void Release(QPoint at) { QTest::mouseRelease(&window, Qt::LeftButton, {}, at); }
  void Drag(QPoint from, QPoint to) {
    Press(from);
    Move(to);
    Release(to);
  }

  // The owner and the panel are declared before the window, which is given their addresses in
  // Init. Members are destroyed in reverse order, so the window goes first and its pointers never
  // outlive what they point to.
  FakePreviewOwner owner;
  Panel panel;
  WindowPreviewInput window;
};

TEST_F(WindowPreviewInputTest, HandlesReachTheirHalfSizeFromTheirCentres) {
  SetCrop(20, 20, 20, 20);
  struct Reach {
    int zoom;
    int half;  // the square runs from centre - half to centre + half, the far edges outside
  };
  // At 200 % the centre is 40 and the handle covers 30 to 49, so 29 misses, 30 and 49 hit, and 50
  // already moves the whole rectangle. At 50 % the half size is still 5, not 2 or 3.
  for (const Reach reach : {Reach{200, 10}, Reach{100, 5}, Reach{50, 5}}) {
    panel.zoom = reach.zoom;
    const int c = 20 * reach.zoom / 100;  // the top-left corner's centre
    Press({c - reach.half - 1, c - reach.half - 1});
    EXPECT_FALSE(window.IsDragging()) << "outside the handle at " << reach.zoom << " %";
    for (const int offset : {-reach.half, reach.half - 1}) {
      Press({c + offset, c + offset});
      EXPECT_EQ(window.cursor().shape(), Qt::SizeFDiagCursor) << "offset " << offset << " at " << reach.zoom << " %";
      Release({c + offset, c + offset});
    }
    Press({c + reach.half, c + reach.half});
    EXPECT_EQ(window.cursor().shape(), Qt::SizeAllCursor) << "inside, past the handle, at " << reach.zoom << " %";
    Release({c + reach.half, c + reach.half});
  }
}

TEST_F(WindowPreviewInputTest, TheNinePlacesMoveTheirEdgesWithTheirCursors) {
  // A 320 x 240 picture at 100 %, crop 40 all round: the rectangle runs from (40, 40) to (280, 200).
  struct Case {
    QPoint at;
    Qt::CursorShape cursor;
    std::array<int, 4> after;  // left, top, right, bottom after a move by (+10, +10)
  };
  // The right and bottom values count inwards from the far edges, so a move by +10 lowers them: 40
  // becomes 30. Moving the whole rectangle raises left and top and lowers right and bottom by the
  // same amount.
  const Case cases[] = {
      {{40, 40}, Qt::SizeFDiagCursor, {50, 50, 40, 40}},   {{280, 40}, Qt::SizeBDiagCursor, {40, 50, 30, 40}},
      {{40, 200}, Qt::SizeBDiagCursor, {50, 40, 40, 30}},  {{280, 200}, Qt::SizeFDiagCursor, {40, 40, 30, 30}},
      {{160, 40}, Qt::SizeVerCursor, {40, 50, 40, 40}},    {{40, 120}, Qt::SizeHorCursor, {50, 40, 40, 40}},
      {{160, 200}, Qt::SizeVerCursor, {40, 40, 40, 30}},   {{280, 120}, Qt::SizeHorCursor, {40, 40, 30, 40}},
      {{100, 100}, Qt::SizeAllCursor, {50, 50, 30, 30}}};
  for (const Case& c : cases) {
    SetCrop(40, 40, 40, 40);
    Press(c.at);
    EXPECT_EQ(window.cursor().shape(), c.cursor) << "at " << c.at.x() << ", " << c.at.y();
    Move(c.at + QPoint(10, 10));
    Release(c.at + QPoint(10, 10));
    EXPECT_EQ(Crop(), c.after) << "at " << c.at.x() << ", " << c.at.y();
    EXPECT_FALSE(window.IsDragging());
  }
}

TEST_F(WindowPreviewInputTest, ACornerIsHitBeforeAnEdgeMiddleThatOverlapsIt) {
  // A crop rectangle 8 pixels wide puts the top middle inside the top-left corner's square.
  owner.inputWidth = 100;
  // The rectangle runs from 46 to 100 - 46 = 54, so its top middle is x = 50. The corner's square
  // covers 41 to 50, which makes 50 a hit for both.
  SetCrop(46, 40, 46, 40);
  Press({50, 40});
  EXPECT_EQ(window.cursor().shape(), Qt::SizeFDiagCursor);
  Move({52, 44});
  Release({52, 44});
  // The edge goes to the pointer's x. Adding the 2 pixels travelled to the old value would give 48
  // instead.
  EXPECT_EQ(owner.crop[0], 52) << "the left edge moved: the corner was hit";
}

TEST_F(WindowPreviewInputTest, LeftEdgeStopsEightyPixelsShortOfTheRight) {
  SetCrop(0, 0, 20, 0);
  Drag({0, 120}, {310, 120});
  // The right edge stands at 300, so the left one stops at 220 and 80 pixels remain, though the
  // pointer went on to 310.
  EXPECT_EQ(owner.crop[0], 320 - 20 - 80);
  SetCrop(0, 0, 0, 0);
  Drag({320, 120}, {-50, 120});
  EXPECT_EQ(owner.crop[2], 320 - 80);
  SetCrop(0, 0, 0, 0);
  Drag({160, 0}, {160, 239});
  EXPECT_EQ(owner.crop[1], 240 - 60);
}

TEST_F(WindowPreviewInputTest, AnEdgeDraggedOutsideThePictureGivesZero) {
  SetCrop(30, 30, 30, 30);
  // Order matters, as each drag starts from the crop the last one left. After the first, the
  // rectangle spans 0 to 290 and its middle is 145; only after the second is the middle back at
  // 160, where the top and bottom handles are pressed.
  Drag({30, 120}, {-25, 120});
  Drag({290, 120}, {400, 120});
  Drag({160, 30}, {160, -7});
  Drag({160, 210}, {160, 300});
  EXPECT_EQ(Crop(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(WindowPreviewInputTest, MovingAgainstTheLeftBorderKeepsTheCroppedWidth) {
  SetCrop(20, 10, 30, 10);
  Drag({150, 100}, {100, 100});
  // A shift by -50 would put the left value at -30. It stops at 0, so only 20 pixels are moved and
  // the right value grows from 30 to 50.
  EXPECT_EQ(Crop(), (std::array<int, 4>{0, 10, 50, 10}));
  int width = 0, height = 0;
  window.GetCroppedSize(width, height);
  EXPECT_EQ(width, 320 - 50);
  EXPECT_EQ(height, 240 - 20);
}

TEST_F(WindowPreviewInputTest, DraggedEdgesAreEvenTypedOddValuesStayUntilDragged) {
  SetCrop(11, 20, 20, 20);
  Drag({155, 20}, {155, 27});
  EXPECT_EQ(Crop(), (std::array<int, 4>{11, 28, 20, 20})) << "the typed left value stays odd";
  // With the top now at 28 and the bottom edge at 220, the left handle's middle is y = 124.
  Drag({11, 124}, {15, 124});
  EXPECT_EQ(owner.crop[0], 16);
}

TEST_F(WindowPreviewInputTest, ButtonUpCommitsTheFieldsAndLaysOutAgain) {
  SetCrop(20, 20, 20, 20);
  Press({20, 20});
  Move({30, 30});
  EXPECT_EQ(panel.refits, 1);
  // A move writes the crop to the owner at once, but the commit and the relayout wait for the
  // release.
  EXPECT_EQ(owner.calls, std::vector<std::string>{"SetCropFromPreview"});
  Release({30, 30});
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"SetCropFromPreview", "CommitCropEdits"}));
  EXPECT_EQ(panel.relayouts, 1);
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WindowPreviewInputTest, NothingIsDraggedWhileASessionRuns) {
  SetCrop(20, 20, 20, 20);
  owner.encoding = true;
  Drag({20, 20}, {40, 40});
  EXPECT_EQ(Crop(), (std::array<int, 4>{20, 20, 20, 20}));
  EXPECT_TRUE(owner.calls.empty());

  // A session that starts during a drag freezes it until a button-up outside a session.
  owner.encoding = false;
  Press({20, 20});
  owner.encoding = true;
  Move({40, 40});
  Release({40, 40});
  EXPECT_TRUE(window.IsDragging());
  EXPECT_EQ(Crop(), (std::array<int, 4>{20, 20, 20, 20}));
  owner.encoding = false;
  Release({40, 40});
  EXPECT_FALSE(window.IsDragging());
  // The log was still empty from the first half, and the frozen move added nothing, so the commit
  // is the only entry.
  EXPECT_EQ(owner.calls, std::vector<std::string>{"CommitCropEdits"});
}

TEST_F(WindowPreviewInputTest, CropOffOrAZoomThatIsNotPositive) {
  window.SetCropEnabled(false);
  SetCrop(20, 20, 20, 20);
  Drag({20, 20}, {40, 40});
  EXPECT_TRUE(owner.calls.empty()) << "no dragging without crop";
  window.SetCropEnabled(true);
  panel.zoom = 0;  // taken as 100
  Drag({20, 20}, {40, 40});
  EXPECT_EQ(Crop(), (std::array<int, 4>{40, 40, 20, 20}));
}

}  // namespace
