// The advanced settings dialogs: their lists' words, the index exchange and the defaults.
#include "vendarodlg/DialogAdvanced.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <vector>

#include "platform/ui/QtText.h"
#include "vendarodlg/DialogAdvancedH264.h"

namespace {

// Opens the two advanced settings dialogs, works their lists by control id and checks the index
// members that callers read back. Indexes are put in the members before show(), the lists then
// reflect them, and OK writes the chosen positions back while Cancel leaves the members alone. An
// index with no matching row shows as no selection, and OK replaces it with that list's default.
QComboBox* List(const Dialog& dialog, int id) { return qobject_cast<QComboBox*>(dialog.GetDlgItem(id)); }

std::vector<std::u16string> Words(const QComboBox* list) {
  std::vector<std::u16string> words;
  for (int i = 0; i < list->count(); ++i) words.push_back(FromQString(list->itemText(i)));
  return words;
}

// Turns a name table into the same type as the list's words, so that a failed comparison prints
// both sides.
std::vector<std::u16string> Words(NameTable table) { return {table.begin(), table.end()}; }

void Press(Dialog& dialog, int id) { QTest::mouseClick(dialog.GetDlgItem(id), Qt::LeftButton); }

TEST(DialogAdvanced, ListsHoldTheTablesWordsInOrder) {
  DialogAdvanced vp6;
  DialogAdvancedH264 h264;
  // Written out rather than taken from KeyframeFrequencyNames, because the lists show "second" in
  // lower case where that table has "Second".
  const std::vector<std::u16string> seconds = {u"1 second",  u"2 seconds", u"3 seconds", u"4 seconds",
                                               u"5 seconds", u"6 seconds", u"7 seconds", u"8 seconds",
                                               u"9 seconds", u"10 seconds"};
  struct Case {
    // Holds a reference, since the dialogs are declared in the test and outlive the cases.
    const Dialog& dialog;
    int id;
    std::vector<std::u16string> words;
  };
  const std::vector<Case> cases = {{vp6, 1122, seconds},
                                   {vp6, 1123, Words(Vp6QualityNames)},
                                   {vp6, 1124, Words(Vp6NoiseReductionNames)},
                                   {vp6, 1125, Words(Vp6DatarateWindowNames)},
                                   {vp6, 1126, Words(Vp6CpuUsageNames)},
                                   {h264, 1175, Words(H264ProfileNames)},
                                   {h264, 1176, Words(H264LevelNames)},
                                   {h264, 1251, seconds}};
  for (const Case& c : cases) EXPECT_EQ(Words(List(c.dialog, c.id)), c.words) << "list " << c.id;
  // The profile file's own words stay capitalised.
  EXPECT_EQ(std::u16string(KeyframeFrequencyNames[0]), u"1 Second");
}

TEST(DialogAdvanced, H264ShowsBaselineLevel30AndFiveSecondsAfterConstruction) {
  DialogAdvancedH264 dialog;
  dialog.show();
  EXPECT_EQ(List(dialog, 1175)->currentText(), "Baseline");
  EXPECT_EQ(List(dialog, 1176)->currentText(), "3.0");
  EXPECT_EQ(List(dialog, 1251)->currentText(), "5 seconds");
}

TEST(DialogAdvanced, OkStoresTheChosenPositions) {
  DialogAdvanced vp6;
  vp6.show();
  // Pairs of control id and row. The rows differ from one another, so a value stored in the wrong
  // member would show up in the comparison below.
  const std::vector<std::pair<int, int>> vp6_choices = {{1122, 9}, {1123, 4}, {1124, 3}, {1125, 1}, {1126, 2}};
  for (const auto& [id, index] : vp6_choices) List(vp6, id)->setCurrentIndex(index);
  Press(vp6, IDOK);
  EXPECT_EQ(vp6.result(), IDOK);
  EXPECT_EQ(std::vector<int>({vp6.m_keyframeFrequency, vp6.m_quality, vp6.m_noiseReduction, vp6.m_datarateWindow,
                              vp6.m_cpuUsage}),
            std::vector<int>({9, 4, 3, 1, 2}));

  DialogAdvancedH264 h264;
  h264.show();
  List(h264, 1175)->setCurrentIndex(1);
  // 15 is the last level row: 16 counts as outside the list further down.
  List(h264, 1176)->setCurrentIndex(15);
  List(h264, 1251)->setCurrentIndex(0);
  Press(h264, IDOK);
  EXPECT_EQ(std::vector<int>({h264.m_profile, h264.m_level, h264.m_keyframeFrequency}), std::vector<int>({1, 15, 0}));
}

TEST(DialogAdvanced, CancelKeepsTheIndexesAsSet) {
  DialogAdvanced vp6;
  vp6.m_quality = 3;
  // 7 lies beyond the CPU usage list, whose first index out of range is 4. Cancel has to hand back
  // even a value the list could not show.
  vp6.m_cpuUsage = 7;
  vp6.show();
  List(vp6, 1123)->setCurrentIndex(0);
  List(vp6, 1126)->setCurrentIndex(1);
  Press(vp6, IDCANCEL);
  EXPECT_EQ(vp6.result(), IDCANCEL);
  EXPECT_EQ(vp6.m_quality, 3);
  EXPECT_EQ(vp6.m_cpuUsage, 7);

  DialogAdvancedH264 h264;
  h264.m_level = 2;
  h264.show();
  List(h264, 1176)->setCurrentIndex(10);
  Press(h264, IDCANCEL);
  EXPECT_EQ(h264.m_level, 2);
}

// An index outside its list shows no selection; OK then gives the list's default, never -1.
TEST(DialogAdvanced, IndexOutsideTheListShowsNoSelectionAndOkGivesTheDefault) {
  DialogAdvanced vp6;
  // Both sides of the range are covered: 10 is one past the ten keyframe rows, 5 and 4 are the
  // first indexes past their lists, 255 is far beyond and -1 lies below.
  vp6.m_keyframeFrequency = 10;
  vp6.m_quality = -1;
  vp6.m_noiseReduction = 5;
  vp6.m_datarateWindow = 255;
  vp6.m_cpuUsage = 4;
  vp6.show();
  for (int id : {1122, 1123, 1124, 1125, 1126}) {
    EXPECT_EQ(List(vp6, id)->currentIndex(), -1) << "list " << id;
    EXPECT_EQ(List(vp6, id)->currentText(), "") << "list " << id;
  }
  Press(vp6, IDOK);
  // These are the defaults in member order. Keyframe index 4 stands for "5 seconds", as rows count
  // from 0.
  EXPECT_EQ(std::vector<int>({vp6.m_keyframeFrequency, vp6.m_quality, vp6.m_noiseReduction, vp6.m_datarateWindow,
                              vp6.m_cpuUsage}),
            std::vector<int>({4, 2, 0, 2, 3}));

  DialogAdvancedH264 h264;
  h264.m_profile = 2;
  h264.m_level = 16;
  h264.m_keyframeFrequency = -3;
  h264.show();
  for (int id : {1175, 1176, 1251}) EXPECT_EQ(List(h264, id)->currentIndex(), -1) << "list " << id;
  Press(h264, IDOK);
  // The same repair in the H.264 dialog: a negative index and one just past the end both give the
  // default, and keyframe index 4 is "5 seconds" here too.
  EXPECT_EQ(std::vector<int>({h264.m_profile, h264.m_level, h264.m_keyframeFrequency}), std::vector<int>({0, 8, 4}));
}

TEST(DialogAdvanced, OnlyTheListOutsideItsRangeTakesItsDefault) {
  DialogAdvanced vp6;
  vp6.m_keyframeFrequency = 1;
  vp6.m_quality = 9;
  vp6.m_noiseReduction = 4;
  vp6.m_datarateWindow = 0;
  vp6.m_cpuUsage = 0;
  vp6.show();
  Press(vp6, IDOK);
  // Each list is judged on its own. Only the quality index 9 is replaced, by 2; noise reduction 4
  // is the last valid row and stays, and the zeros count as real choices, not as unset values.
  EXPECT_EQ(std::vector<int>({vp6.m_keyframeFrequency, vp6.m_quality, vp6.m_noiseReduction, vp6.m_datarateWindow,
                              vp6.m_cpuUsage}),
            std::vector<int>({1, 2, 4, 0, 0}));
}

}  // namespace
