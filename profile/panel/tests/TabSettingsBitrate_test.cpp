// The bit-rate rows: the choices each format and H.264 level offers, the rows list and its
// numbering, the row that always stays on, the output sizes kept at the input aspect, and the
// crop with its limits, even values, spins and the size after the crop.
#include "platform/win32/WideFormat.h"
#include "profile/OptionTables.h"
#include "profile/panel/tests/PanelFixture.h"

using namespace tabsettings;

namespace {

std::u16string ShippedPresetsFolder() { return Utf8ToUtf16(LV_SHIPPED_PRESETS_FOLDER "/"); }

// A panel over one camera of these sizes, started as the owner starts it after loading the rows.
class RowsTest : public PanelTest {
 protected:
  void StartWith(std::list<FrameSize> sizes, const std::u16string& inputSize, std::vector<PresetStream> rows) {
    StandIns().videoNames = {u"Camera"};
    StandIns().sizes[u"Camera"] = std::move(sizes);
    owner.programFolder = ShippedPresetsFolder();
    Start();
    panel->SetApplying(true);
    panel->m_inputSize = inputSize;
    panel->UpdateData(false);
    panel->OnVideoDeviceSelected();
    if (!inputSize.empty()) Choose(kInputSizeList, inputSize);
    panel->m_bitrateRows = std::move(rows);
    panel->RefreshVideoBitrateRows();
    panel->SetApplying(false);
    owner.Clear();
  }

  std::vector<std::u16string> RowsList() {
    std::vector<PresetStream> rows;
    panel->GetBitrateRows(rows);
    std::vector<std::u16string> texts;
    for (const PresetStream& row : rows) texts.push_back(row.bitrate + u" " + row.width + u"x" + row.height);
    return texts;
  }
};

using Texts = std::vector<std::u16string>;

TEST_F(RowsTest, TheChoicesFollowTheFormatProfileAndLevel) {
  StartWith({{320, 240}}, u"320x240", {{u"200", u"320", u"240"}});
  struct Case {
    const char* title;
    const char16_t* format;
    int profile, level;
    std::size_t count;
    const char16_t* first;
    const char16_t* last;
  };
  const Case cases[] = {
      {"VP6", u"VP6", 0, 9, 13, u"100", u"2500"},
      {"H.264 Baseline 1.0", u"H.264", 0, 0, 2, u"50", u"64"},
      {"H.264 Baseline 1b", u"H.264", 0, 1, 3, u"50", u"128"},
      {"H.264 Baseline 3.1", u"H.264", 0, 9, 15, u"50", u"14000"},
      {"H.264 Main 5.1", u"H.264", 1, 15, 15, u"50", u"240000"},
      {"H.264 without a table for the profile", u"H.264", 2, 9, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    panel->m_h264Profile = c.profile;
    panel->m_h264Level = c.level;
    Choose(kVideoFormatList, c.format);
    panel->OnVideoFormatSelected();
    for (int row = 0; row < kRowCount; ++row) {
      const Texts choices = Items(kRowBitrate[row]);
      ASSERT_EQ(choices.size(), c.count);
      if (c.count == 0) continue;
      EXPECT_EQ(choices.front(), c.first);
      EXPECT_EQ(choices.back(), c.last);
    }
    EXPECT_EQ(panel->VideoBitrateChoices(), Items(kRowBitrate[0]));
  }
  panel->m_h264Profile = 0;
  panel->m_h264Level = 0;
  panel->OnVideoFormatSelected();
  EXPECT_EQ(Items(kRowBitrate[0]), (Texts{u"50", u"64"}));
}

TEST_F(RowsTest, TheRowsListMakesTheRowsAndBack) {
  StartWith({{640, 480}}, u"640x480", {{u"350", u"320", u"240"}, {u"777", u"160", u"120"}});
  EXPECT_EQ(Box(kRowBox[0])->GetCheck(), 1);
  EXPECT_EQ(Box(kRowBox[1])->GetCheck(), 1);
  EXPECT_EQ(Box(kRowBox[2])->GetCheck(), 0);
  EXPECT_EQ(Selected(kRowBitrate[0]), u"350");
  // A rate the format does not offer stays in the edit field as stored.
  EXPECT_EQ(Text(kRowBitrate[1]), u"777");
  EXPECT_EQ(Combo(kRowBitrate[1])->currentIndex(), -1);
  // An unticked row takes the first choice and the input size.
  EXPECT_EQ(Text(kRowBitrate[2]), u"100");
  EXPECT_EQ(Text(kRowWidth[2]), u"640");
  EXPECT_EQ(Text(kRowHeight[2]), u"480");
  EXPECT_FALSE(Item(kRowBitrate[2])->isEnabled());
  EXPECT_TRUE(Item(kRowBox[2])->isEnabled());
  EXPECT_EQ(RowsList(), (Texts{u"350 320x240", u"777 160x120"}));
  EXPECT_TRUE(Item(kRowNumber[1])->isVisible());
  EXPECT_FALSE(Item(kRowNumber[2])->isVisible());
  // A list longer than three rows is used up to its third entry.
  panel->m_bitrateRows = {{u"100", u"1", u"1"}, {u"200", u"2", u"2"}, {u"350", u"4", u"4"}, {u"500", u"8", u"8"}};
  panel->RefreshVideoBitrateRows();
  EXPECT_EQ(RowsList(), (Texts{u"100 1x1", u"200 2x2", u"350 4x4"}));
}

TEST_F(RowsTest, RowsOneAndThreeAreNumberedOneAndTwo) {
  StartWith({{320, 240}}, u"320x240", {{u"200", u"320", u"240"}});
  Click(kRowBox[2]);
  EXPECT_EQ(RowsList(), (Texts{u"200 320x240", u"100 320x240"}));
  EXPECT_EQ(Text(kRowNumber[0]), u"1");
  EXPECT_FALSE(Item(kRowNumber[1])->isVisible());
  EXPECT_TRUE(Item(kRowNumber[2])->isVisible());
  EXPECT_EQ(Text(kRowNumber[2]), u"2");
  EXPECT_TRUE(Item(kRowBitrate[2])->isEnabled());
  // Switching the first off renumbers the third.
  Click(kRowBox[0]);
  EXPECT_EQ(RowsList(), Texts{u"100 320x240"});
  EXPECT_EQ(Text(kRowNumber[2]), u"1");
  EXPECT_FALSE(Item(kRowWidth[0])->isEnabled());
}

TEST_F(RowsTest, TheOnlyTickedRowCannotBeSwitchedOff) {
  StartWith({{320, 240}}, u"320x240", {{u"200", u"320", u"240"}});
  Click(kRowBox[0]);
  EXPECT_EQ(Box(kRowBox[0])->GetCheck(), 1);
  EXPECT_TRUE(Item(kRowBitrate[0])->isEnabled());
  EXPECT_TRUE(Item(kRowHeight[0])->isEnabled());
  EXPECT_EQ(RowsList(), Texts{u"200 320x240"});
  // With two rows the second can go; its controls are disabled.
  Click(kRowBox[1]);
  Click(kRowBox[1]);
  EXPECT_EQ(Box(kRowBox[1])->GetCheck(), 0);
  EXPECT_FALSE(Item(kRowBitrate[1])->isEnabled());
  EXPECT_FALSE(Item(kRowWidth[1])->isEnabled());
  EXPECT_EQ(RowsList(), Texts{u"200 320x240"});
  EXPECT_EQ(Text(kRowNumber[0]), u"1");
}

TEST_F(RowsTest, ARowTickedStartsAtTheInputSizeAndSwitchesToCustom) {
  StartWith({{640, 480}}, u"640x480", {{u"200", u"320", u"240"}});
  Type(kRowWidth[1], "100");  // an unticked row's edit is disabled: the user cannot type there
  EXPECT_EQ(Text(kRowWidth[1]), u"640");
  panel->SetApplying(true);
  Click(kRowBox[1]);
  EXPECT_NE(Selected(kPresetList), u"Custom");
  panel->SetApplying(false);
  Click(kRowBox[1]);
  Click(kRowBox[1]);
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  EXPECT_EQ(RowsList(), (Texts{u"200 320x240", u"100 640x480"}));
}

TEST_F(RowsTest, ABitRateChosenOrTypedSwitchesToCustom) {
  StartWith({{320, 240}}, u"320x240", {{u"200", u"320", u"240"}});
  Choose(kRowBitrate[0], u"200");
  EXPECT_NE(Selected(kPresetList), u"Custom");  // the same rate
  Choose(kRowBitrate[0], u"500");
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  EXPECT_EQ(RowsList(), Texts{u"500 320x240"});
  Combo(kPresetList)->setCurrentIndex(1);
  QTest::keyClicks(Combo(kRowBitrate[0])->lineEdit(), "0");
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  EXPECT_EQ(RowsList(), Texts{u"5000 320x240"});
}

TEST_F(RowsTest, TypingAWidthKeepsTheHeightAtTheInputAspect) {
  StartWith({{640, 480}}, u"640x480", {{u"200", u"320", u"100"}});
  ASSERT_EQ(Box(kMaintainAspectBox)->GetCheck(), 1);
  EXPECT_EQ(Text(kRowHeight[0]), u"100");
  // Each keystroke fits the height: "3" 2, "32" 24, "321" 240 (x = 240.75, 241 is odd and above).
  Type(kRowWidth[0], "321");
  EXPECT_EQ(Text(kRowWidth[0]), u"321");
  EXPECT_EQ(Text(kRowHeight[0]), u"240");
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  // The twin: a height typed fits the width (x = 640 * 120 / 480 = 160).
  Type(kRowHeight[0], "120");
  EXPECT_EQ(Text(kRowWidth[0]), u"160");
  // An emptied width becomes "0", and so does the height fitted to it.
  Type(kRowWidth[0], "");
  EXPECT_EQ(Text(kRowWidth[0]), u"0");
  EXPECT_EQ(Text(kRowHeight[0]), u"0");
}

TEST_F(RowsTest, HeightsWithinOneOfTheAspectStay) {
  StartWith({{640, 480}}, u"640x480", {{u"200", u"320", u"240"}});
  const std::pair<int, const char16_t*> cases[] = {
      {239, u"239"}, {240, u"240"}, {241, u"241"}, {238, u"240"}, {243, u"240"}, {100, u"240"}};
  for (const auto& [height, expected] : cases) {
    SCOPED_TRACE(height);
    panel->m_bitrateRows = {{u"200", u"320", FormatUtf16(u"%d", height)}};
    panel->RefreshVideoBitrateRows();
    panel->UpdateHeightsFromWidths();
    EXPECT_EQ(Text(kRowHeight[0]), expected);
  }
  // Without "Maintain Aspect Ratio" nothing is fitted.
  Click(kMaintainAspectBox);
  panel->UpdateData(true);
  panel->m_bitrateRows = {{u"200", u"320", u"100"}};
  panel->RefreshVideoBitrateRows();
  Type(kRowWidth[0], "322");
  EXPECT_EQ(Text(kRowHeight[0]), u"100");
  // Ticking it fits the rows at once.
  Click(kMaintainAspectBox);
  EXPECT_EQ(Text(kRowHeight[0]), u"242");
}

TEST_F(RowsTest, NoInputSizeOrACropAsWideAsThePictureChangesNoSize) {
  // A device without sizes: ParseSize gives 0 and 0.
  StartWith({}, u"", {{u"200", u"320", u"100"}});
  EXPECT_EQ(Combo(kInputSizeList)->count(), 0);
  int width = -1, height = -1;
  panel->ParseSize(width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  Type(kRowWidth[0], "321");
  EXPECT_EQ(Text(kRowHeight[0]), u"100");
  Type(kRowHeight[0], "99");
  EXPECT_EQ(Text(kRowWidth[0]), u"321");

  // A crop that takes the whole width (left + right = W is allowed).
  ResetDeviceStandIns();
  StartWith({{320, 240}}, u"320x240", {{u"200", u"320", u"100"}});
  Click(kCropBox);
  panel->UpdateData(true);
  panel->m_cropLeft = 200;
  panel->m_cropRight = 120;
  panel->m_bitrateRows = {{u"200", u"320", u"100"}};
  panel->RefreshVideoBitrateRows();
  ASSERT_EQ(Text(kCropRight), u"120");
  Type(kRowWidth[0], "300");
  EXPECT_EQ(Text(kRowHeight[0]), u"100");
  Type(kRowHeight[0], "50");
  EXPECT_EQ(Text(kRowWidth[0]), u"300");
}

TEST_F(RowsTest, TheCropKeepsEightyBySixtyPixels) {
  StartWith({{320, 240}, {160, 120}}, u"320x240", {{u"200", u"320", u"240"}});
  Click(kCropBox);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"SetPreviewCropMode 1"}));
  EXPECT_TRUE(Item(kCropLeft)->isEnabled());
  EXPECT_TRUE(Item(kCropTopSpin)->isEnabled());
  Type(kCropRight, "200");
  EXPECT_EQ(panel->m_cropRight, 200);
  Type(kCropLeft, "60");
  EXPECT_EQ(Text(kCropLeft), u"40");  // 320 - 200 - 80
  EXPECT_EQ(panel->m_cropLeft, 40);
  Type(kCropTop, "170");
  EXPECT_EQ(Text(kCropTop), u"170");  // the limit 240 - 0 - 60 = 180 is not reached
  Type(kCropBottom, "30");
  EXPECT_EQ(Text(kCropBottom), u"10");
  EXPECT_EQ(owner.Count("RelayoutPreviewAndApply"), 10);  // one per keystroke
  int width = 0, height = 0;
  panel->GetSizeAfterCrop(width, height);
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 60);
  // While the user drags the frame in the preview, the edits only move the spins' ranges.
  owner.cropDragActive = true;
  owner.Clear();
  Type(kCropLeft, "2");
  EXPECT_EQ(owner.calls, std::vector<std::string>{});
  EXPECT_EQ(panel->m_cropLeft, 40);
  owner.cropDragActive = false;
  // A smaller input size resets the edges that no longer fit.
  Choose(kInputSizeList, u"160x120");
  EXPECT_EQ(Text(kCropLeft), u"0");
  EXPECT_EQ(Text(kCropRight), u"0");
  EXPECT_EQ(Text(kCropTop), u"0");
  EXPECT_EQ(Text(kCropBottom), u"0");
  EXPECT_EQ(panel->m_cropRight, 0);
  // Crop off: the size is the input size, the edges are disabled.
  Click(kCropBox);
  EXPECT_FALSE(Item(kCropLeft)->isEnabled());
  EXPECT_EQ(owner.CallsStartingWith("SetPreviewCropMode").back(), "SetPreviewCropMode 0");
  panel->GetSizeAfterCrop(width, height);
  EXPECT_EQ(width, 160);
}

TEST_F(RowsTest, OnlyTheOffendingEdgesAreReset) {
  StartWith({{640, 480}, {320, 240}}, u"640x480", {{u"200", u"320", u"240"}});
  Click(kCropBox);
  Type(kCropLeft, "150");
  Type(kCropRight, "100");
  Type(kCropTop, "20");
  Type(kCropBottom, "20");
  Choose(kInputSizeList, u"320x240");  // 320 < 150 + 100 + 80; 240 >= 20 + 20 + 60
  EXPECT_EQ(Text(kCropLeft), u"0");
  EXPECT_EQ(Text(kCropRight), u"0");
  EXPECT_EQ(Text(kCropTop), u"20");
  EXPECT_EQ(Text(kCropBottom), u"20");
}

TEST_F(RowsTest, LeavingAnEdgeMakesItEvenAndTheSpinsStepByTwo) {
  StartWith({{320, 240}}, u"320x240", {{u"200", u"320", u"240"}});
  Click(kCropBox);
  const std::pair<const char*, const char16_t*> cases[] = {{"7", u"8"}, {"8", u"8"}, {"1", u"2"}, {"", u"0"}};
  for (const auto& [typed, left] : cases) {
    SCOPED_TRACE(typed);
    Type(kCropLeft, typed);
    Item(kCropTop)->setFocus();  // the edit loses the focus
    EXPECT_EQ(Text(kCropLeft), left);
  }
  Type(kCropLeft, "7");
  Item(kCropTop)->setFocus();
  EXPECT_EQ(panel->m_cropLeft, 8);
  // The upper half of a spin steps up, the lower half down, by 2 each.
  QWidget* spin = Item(kCropLeftSpin);
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
  EXPECT_EQ(Text(kCropLeft), u"10");
  EXPECT_EQ(panel->m_cropLeft, 10);
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, spin->height() - 2));
  EXPECT_EQ(Text(kCropLeft), u"10");
  // The range ends at W - right - 80.
  Type(kCropRight, "150");
  for (int click = 0; click < 60; ++click) QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
  EXPECT_EQ(Text(kCropLeft), u"90");
}

}  // namespace

namespace {

// The owner puts a profile into the fields and refreshes the rows: writing the rows' sizes must not
// read the other controls back over fields not yet shown.
TEST_F(RowsTest, ARowRefreshShowsTheFieldsTheOwnerSet) {
  StartWith({{640, 480}}, u"640x480", {{u"200", u"320", u"240"}});
  panel->SetApplying(true);
  panel->m_cropOn = 1;
  panel->m_cropLeft = 10;
  panel->m_cropTop = 20;
  panel->m_url = u"rtmp://example/live";
  panel->m_bitrateRows = {{u"500", u"480", u"360"}, {u"200", u"160", u"120"}};
  panel->RefreshVideoBitrateRows();
  panel->SetApplying(false);
  EXPECT_EQ(Text(kCropLeft), u"10");
  EXPECT_EQ(Text(kCropTop), u"20");
  EXPECT_EQ(Box(kCropBox)->GetCheck(), 1);
  EXPECT_EQ(Text(kUrl), u"rtmp://example/live");
  EXPECT_EQ(panel->m_cropLeft, 10);
  EXPECT_EQ(Text(kRowWidth[1]), u"160");
  // Nothing of it counts as the user's change.
  EXPECT_NE(Selected(kPresetList), u"Custom");
}

}  // namespace
