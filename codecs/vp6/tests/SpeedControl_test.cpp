/*
 * Pins the integer arithmetic that turns time and content measurements into search effort for the
 * encoder. Macroblock error, new-vector share and quantizer weights are checked as pure functions.
 * Histogram tests derive an index, and ApplySpeedLevel turns a level and such an index into
 * thresholds and routine pointers. The last two tests cover how the level itself moves, per frame
 * from an average passed by reference and per slice from two times.
 */
#include "codecs/vp6/SpeedControl.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vp6 {
namespace {

TEST(SpeedControl, MacroblockErrorIsClampedTo100Through20000) {
  EXPECT_EQ(ClampedMacroblockError(0), 100u);
  // The error is divided by 256 before clamping: 25599 / 256 truncates to 99 and is raised to 100,
  // while 25856 is exactly 101 x 256 and passes through.
  EXPECT_EQ(ClampedMacroblockError(25599), 100u);
  EXPECT_EQ(ClampedMacroblockError(25856), 101u);
  EXPECT_EQ(ClampedMacroblockError(20000u * 256), 20000u);
  EXPECT_EQ(ClampedMacroblockError(20001u * 256), 20000u);
  EXPECT_EQ(ClampedMacroblockError(0xFFFFFFFFu), 20000u);
}

// The share counts whole tenths, so 19 of 100 slots gives 1. Zero slots must give share 0 rather
// than divide by zero. Shares 9 and 10 both map to the multiplier 50.
struct ShareCase {
  std::uint32_t newVectors, slots;
  int share, multiplier;
};

class NewVectorShares : public testing::TestWithParam<ShareCase> {};

TEST_P(NewVectorShares, ShareAndMultiplier) {
  const ShareCase& c = GetParam();
  EXPECT_EQ(NewVectorShare(c.newVectors, c.slots), c.share);
  EXPECT_EQ(RateMultiplier(NewVectorShare(c.newVectors, c.slots)), c.multiplier);
}

INSTANTIATE_TEST_SUITE_P(Table, NewVectorShares,
                         testing::Values(ShareCase{0, 0, 0, 650}, ShareCase{0, 100, 0, 650}, ShareCase{19, 100, 1, 500},
                                         ShareCase{50, 100, 5, 200}, ShareCase{99, 100, 9, 50},
                                         ShareCase{100, 100, 10, 50}));

TEST(SpeedControl, WeightsFollowTheQuantizerTables) {
  const AnalysisWeights w0 = WeightsFor(0, 650);
  EXPECT_EQ(w0.modeWeight, 300);
  // The multiplier divides the weight, so a larger share of new vectors, with its smaller
  // multiplier, makes vectors cost more: 300 x 256 / 650 truncates to 118, and the 140 x 256 / 50
  // below to 716.
  EXPECT_EQ(w0.vectorWeight, 300 * 256 / 650);
  EXPECT_EQ(w0.intraBias, 47 * 4096);
  EXPECT_EQ(w0.fourVectorPenalty, 250 * 4096);
  EXPECT_EQ(w0.intraScale, 128);
  const AnalysisWeights w8 = WeightsFor(8, 50);
  EXPECT_EQ(w8.fourVectorPenalty, 140 * 4096);
  EXPECT_EQ(w8.vectorWeight, 140 * 256 / 50);
  const AnalysisWeights w63 = WeightsFor(63, 650);
  EXPECT_EQ(w63.modeWeight, 1);
  EXPECT_EQ(w63.intraBias, 0);
  EXPECT_EQ(w63.intraScale, 32);
  EXPECT_EQ(WeightsFor(38, 650).intraScale, 126);
}

TEST(SpeedControl, LevelFiveFindsNoBinAndTakesIndex129) {
  std::uint32_t histogram[kErrorHistogramBins];
  for (auto& bin : histogram) bin = 1000;
  // Bins of 1000 would easily pass a small product, but the level factor used in the next test,
  // level - 6, is -1 here. The expected result is the no-bin index 129.
  EXPECT_EQ(HistogramIndex(histogram, 46, 36, 5), 129);
  SearchThresholds thresholds;
  SearchRoutines routines;
  ApplySpeedLevel(5, 129, thresholds, routines);
  EXPECT_EQ(thresholds.newVector, 129u << 17);
  EXPECT_EQ(thresholds.wideSearch, 129u << 23);
}

TEST(SpeedControl, HistogramIndexIsTheFirstBinPastATenthOfTheProduct) {
  std::uint32_t histogram[kErrorHistogramBins] = {};
  // 42 x 32 coded-ish macroblocks x (8 - 6) = 2688: 10 x c must pass it.
  histogram[3] = 200;
  histogram[7] = 69;
  // Bins 3 and 7 add up to 269, and 2690 passes 2688, so the index is one past bin 7. With 68 the
  // sum gives 2680, no later bin adds to it, and the result falls back to 129.
  EXPECT_EQ(HistogramIndex(histogram, 46, 36, 8), 8);
  histogram[7] = 68;
  EXPECT_EQ(HistogramIndex(histogram, 46, 36, 8), 129);
}

// Each flag states whether a stage is still active at that level. The rows sit on both sides of a
// switch where they can: wide search is on at 11 and off at 12.
struct LevelCase {
  int level;
  bool diamond, fine, first, goldenSearch, subblockSearch, wide;
};

class SpeedLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(SpeedLevels, LevelSwitchesStagesOff) {
  const LevelCase& c = GetParam();
  SearchThresholds t;
  SearchRoutines r;
  ApplySpeedLevel(c.level, 20, t, r);
  EXPECT_EQ(r.SearchVectorMb == DiamondSearch16, c.diamond);
  EXPECT_EQ(r.SearchVectorSubblock == DiamondSearch8, c.diamond);
  EXPECT_EQ(r.RefineVectorMbFine != RefineNone, c.fine);
  EXPECT_EQ(r.RefineVectorSubblockFine != RefineNone, c.fine);
  EXPECT_EQ(r.RefineVectorMb != RefineNone, c.first);
  EXPECT_EQ(t.goldenNewVector != kThresholdNever, c.goldenSearch);
  EXPECT_EQ(t.subblockSearch != kThresholdNever, c.subblockSearch);
  EXPECT_EQ(t.wideSearch != kThresholdNever, c.wide);
  EXPECT_EQ(t.subblockWide, kThresholdNever);
  // Below level 5 the threshold is the constant 102400 and ignores the index. From level 5 it
  // scales with the index, here 20 << 17 = 2621440.
  EXPECT_EQ(t.newVector, c.level >= 5 ? 20u << 17 : 102400u);
}

INSTANTIATE_TEST_SUITE_P(Table, SpeedLevels,
                         testing::Values(LevelCase{0, false, true, true, true, true, true},
                                         LevelCase{1, true, true, true, true, true, true},
                                         LevelCase{2, true, false, true, true, true, true},
                                         LevelCase{3, true, false, true, false, true, true},
                                         LevelCase{4, true, false, true, false, false, true},
                                         LevelCase{11, true, false, true, false, false, true},
                                         LevelCase{12, true, false, true, false, false, false},
                                         LevelCase{14, true, false, false, false, false, false}));

TEST(SpeedControl, FrameLevelFollowsTheTimes) {
  // The average is both input and output, so each call sees what the one before it left behind. A
  // changed level clears it, since the old timing no longer describes the new level; an unchanged
  // level keeps it, as with 400.
  std::uint32_t average = 0;
  EXPECT_EQ(FrameSpeedLevel(9, 1000, 1000, average), 16);  // no time left
  EXPECT_EQ(FrameSpeedLevel(9, 1000, 500, average), 4);     // nothing measured yet
  average = 600;
  // 500 left < 600 needed: + 3; the cleared average then passes the second test too: - 1.
  EXPECT_EQ(FrameSpeedLevel(9, 1000, 500, average), 11);
  EXPECT_EQ(average, 0u);
  average = 300;
  EXPECT_EQ(FrameSpeedLevel(9, 1000, 500, average), 8);  // 500 x 100 > 300 x 130
  EXPECT_EQ(average, 0u);
  average = 400;
  EXPECT_EQ(FrameSpeedLevel(9, 1000, 500, average), 9);
  EXPECT_EQ(average, 400u);
  average = 100;
  EXPECT_EQ(FrameSpeedLevel(4, 1000, 0, average), 4);  // held at 4..16
  average = 5000;
  // 15 + 3 - 1 is 17, which the upper limit brings back to 16.
  EXPECT_EQ(FrameSpeedLevel(15, 1000, 0, average), 16);
}

TEST(SpeedControl, SliceLevelDropsASixthAheadAndDoublesBehind) {
  EXPECT_EQ(SliceSpeedLevel(12, 10, 20), 10);
  EXPECT_EQ(SliceSpeedLevel(5, 10, 20), 4);
  EXPECT_EQ(SliceSpeedLevel(1, 10, 20), 0);
  // Equal times already count as behind: 5 becomes 2 x 5 + 2 = 12. On the ahead side, 5 must still
  // fall to 4 although a sixth of it truncates to 0.
  EXPECT_EQ(SliceSpeedLevel(5, 20, 20), 12);
  EXPECT_EQ(SliceSpeedLevel(30, 21, 20), 34);  // above 16 within a frame
}

}  // namespace
}  // namespace vp6
