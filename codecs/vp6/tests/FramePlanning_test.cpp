/*
 * Checks the arithmetic that plans a frame: bit targets and quantizer floors from the buffer
 * model, figures drawn from the last frame's motion, the golden boost, the prediction filter
 * options and the resample level. Most tests fill a small state or settings struct, call one
 * function and compare with values worked out by hand, many from tables placed on both sides of a
 * step. The filter tests build on each other: base options come first, refinement by vector length
 * adjusts them, and the quantizer tables bound the result. Nothing is shared between tests, and no
 * frame is coded.
 */
#include "codecs/vp6/FramePlanning.h"

#include <gtest/gtest.h>

#include <utility>

#include "codecs/vp6/RateTables.h"

namespace vp6 {
namespace {

// Key frames take 30 * 100000 / 300 = 10000 bits a second, which leaves 290000 / 30, about 9667,
// for each inter frame. With a budget of 3000000 they take the whole 300000, and the target is
// held at 1 instead of reaching 0.
TEST(FramePlanning, InterFrameTargetLeavesTheKeyShare) {
  RateSettings settings;
  settings.bitRate = 300000;
  settings.frameRate = 30;
  settings.keyFrameFrequency = 300;
  settings.keyFrameBudget = 100000;
  EXPECT_DOUBLE_EQ(InterFrameTarget(settings), (300000 - 30 * 100000.0 / 300) / 30);
  settings.keyFrameBudget = 3000000;
  EXPECT_DOUBLE_EQ(InterFrameTarget(settings), 1);
}

TEST(FramePlanning, InterTargetFromTheBufferModel) {
  // `level` and `second` are the two buffer levels. Half full, the shortfall of 50000 over 1001 is
  // about 50 %, and half of that is cut: some 75 % of 10000. The floor goes a third of the way
  // (25000 / 75000) from 10 to the average of 40, which is 20. In file playback the debt of 100000
  // is 10 % of the bits coded, and half of it is cut, giving 9500.
  struct Case {
    const char* name;
    std::int64_t level, second;
    int endUsage, underShoot;
    double target;
    int floor;
  };
  // Optimal 100000, target 10000, configured floor 10, quantizer average 40, 1000000 bits coded.
  const Case cases[] = {
      {"at optimal", 100000, 100000, 0, 0, 10000, 40},
      {"half full", 50000, 50000, 0, 0, (100 - (50000.0 / 1001) / 2) * 10000 / 100, 10 + 30 * 25000 / 75000},
      {"undershoot 90", 50000, 50000, 0, 90, 0.9 * (100 - (50000.0 / 1001) / 2) * 10000 / 100, 10 + 30 * 25000 / 75000},
      {"empty", 0, 0, 0, 0, (100 - (100000.0 / 1001) / 2) * 10000 / 100, 10},
      {"file playback, second level negative", 50000, -100000, 1, 0, 9500, 10},
      {"surplus", 100000, 300000, 0, 0, 11000, 40},
  };
  for (const Case& c : cases) {
    RateControlState state;
    RateSettings settings;
    settings.optimalBuffer = 100000;
    settings.configuredFloor = 10;
    settings.endUsage = c.endUsage;
    settings.underShootPct = c.underShoot;
    state.interFrameTarget = 10000;
    state.quantizerAverage = 40;
    // In bytes: 125000 * 8 is the 1000000 bits the expected values are worked from.
    state.totalBytes = 125000;
    state.bufferLevel = c.level;
    state.secondLevel = c.second;
    PlanInterTarget(state, settings);
    EXPECT_NEAR(state.frameTarget, c.target, 1e-6) << c.name;
    EXPECT_EQ(state.currentFloor, c.floor) << c.name;
  }
}

TEST(FramePlanning, FloorAboveTheHighestIndexIsHeldBelowIt) {
  RateControlState state;
  RateSettings settings;
  settings.optimalBuffer = 1000;
  settings.highestIndex = 30;
  // At the optimal level the floor would be the quantizer average, 45; the highest index of 30
  // holds it at 29.
  state.bufferLevel = state.secondLevel = 1000;
  state.quantizerAverage = 45;
  PlanInterTarget(state, settings);
  EXPECT_EQ(state.currentFloor, 29);
}

TEST(FramePlanning, MotionFiguresOfTheLastFrame) {
  FrameMotion motion;
  motion.macroblocks = 100;
  motion.modeCounts[1] = 10;  // intra
  motion.modeCounts[2] = 20;  // new vector
  motion.modeCounts[0] = 30;  // no vector
  motion.modeCounts[5] = 10;  // golden, no vector
  motion.vectors = 4;
  motion.sumAbsX = 40;
  motion.sumAbsY = 20;
  motion.sumX = 8;
  motion.sumSquaresX = 4 * 100;
  const MotionFigures f = ComputeMotionFigures(motion);
  EXPECT_EQ(f.motionPercent, 70);
  EXPECT_EQ(f.newVectorPercent, 30);
  // The flag adds the 10 golden macroblocks of index 5 to the 30 intra and new vector ones.
  EXPECT_EQ(ComputeMotionFigures(motion, true).newVectorPercent, 40);
  EXPECT_EQ(f.vectorSize, 10);
  // Variance as (n * sum of squares - square of the sum) / n², here 1536 / 16 = 96. That makes the
  // figure below 10 + 24 = 34, so the cap of 31 is what gets tested.
  EXPECT_EQ(f.varX, (4 * 400 - 64) / 16);
  EXPECT_EQ(f.figure, std::min(10 + f.varX / 4, 31));
}

TEST(FramePlanning, CodedPercent) {
  EXPECT_EQ(CodedPercent(0, 300), 100);
  // Not a straight share: a third gives 50, not 67, while equal arguments give 0.
  EXPECT_EQ(CodedPercent(100, 300), 50);
  EXPECT_EQ(CodedPercent(0, 1), 100);
  EXPECT_EQ(CodedPercent(1, 1), 0);
}

TEST(FramePlanning, GoldenBoostFromTheTables) {
  // 40 % new vectors, intra twice inter: 80; golden 20 % (smoothed 160, index 20): x 20 / 16;
  // quantizer 30: x 1000 / 1000.
  EXPECT_EQ(GoldenBoost(40, 2000, 1000, 160, 30), 100);
  // The same 80 as above with the golden multiplier at 80 instead of 20, which gives 400. In the
  // next line a zero inter error gives no boost, where the ratio would have divided by zero.
  EXPECT_EQ(GoldenBoost(40, 2000, 1000, 900, 30), 80 * 80 / 16);
  EXPECT_EQ(GoldenBoost(40, 2000, 0, 160, 30), 0);
}

TEST(FramePlanning, PredictionOptionsByProfileAndVersion) {
  struct Case {
    int profile, version, sharpness, width;
    FilterInfo expected;
  };
  // A vector length code above 7 does not fit its 3 header bits; 7 admits every vector.
  const Case cases[] = {{0, 8, 7, 640, {}},           {3, 8, 7, 640, {2, 31, 7, 4}},  {3, 8, 7, 479, {2, 31, 7, 3}},
                        {3, 8, 0, 480, {2, 31, 0, 4}}, {3, 8, 10, 320, {2, 31, 7, 3}}, {3, 6, 7, 320, {2, 64, 7, 3}}};
  for (const Case& c : cases) {
    // Filled with other values first, so a field that BaseFilterInfo leaves alone would show;
    // profile 0 must clear them all. The last field turns from 3 to 4 between widths 479 and 480.
    FilterInfo filter{1, 5, 5, 5};
    BaseFilterInfo(filter, c.profile, c.version, c.sharpness, c.width);
    EXPECT_EQ(filter, c.expected) << c.profile << " " << c.version << " " << c.sharpness << " " << c.width;
  }
}

// Sharpness threshold 4, base vector length 5, quantizer 40 (limit 8, least threshold 2).
TEST(FramePlanning, RefinementByAverageVectorLength) {
  struct Case {
    int v;
    int threshold, length;
  };
  // The pairs sit on both sides of each step of `v`: as vectors get longer the threshold falls
  // from 31 to 5. The length code gains one from 80 to 99 and is back at its base of 5 from 100
  // on.
  const Case cases[] = {{14, 31, 5}, {15, 20, 5}, {19, 20, 5}, {20, 12, 5}, {39, 12, 5}, {40, 8, 5},
                        {59, 8, 5},  {60, 6, 5},  {79, 6, 5},  {80, 5, 6},  {99, 5, 6},  {100, 5, 5}};
  for (const Case& c : cases) {
    FilterInfo filter{1, 0, 5, 4};
    RefineFilterInfo(filter, c.v, 4, 40);
    EXPECT_EQ(filter, (FilterInfo{2, c.threshold, c.length, 4})) << "v " << c.v;
  }
}

TEST(FramePlanning, RefinementHeldByTheQuantizerTables) {
  // The variance threshold is the larger of the refined value and kVarianceThresholdTable, the
  // length code the smaller of the refined value and kVectorLimitTable. For v 30 the refined
  // threshold is 12: quantizer 15 raises it to 16 and limits the length to 3, while quantizer 16
  // has a table value of 8 and leaves 12, with length 4.
  struct Case {
    int v, sharpnessThreshold, length, quantizer;
    int threshold, limitedLength;
  };
  const Case cases[] = {
      {30, 4, 7, 15, 16, 3},  {30, 4, 7, 16, 12, 4},  {30, 4, 7, 23, 12, 4},  {30, 4, 7, 24, 12, 5},
      {30, 4, 7, 31, 12, 5},  {30, 4, 7, 32, 12, 6},  {30, 4, 7, 35, 12, 6},  {30, 4, 7, 36, 12, 7},
      {85, 1, 7, 7, 31, 3},   {85, 1, 7, 8, 16, 3},   {85, 1, 7, 16, 8, 4},   {85, 1, 7, 24, 4, 5},
      {85, 1, 7, 40, 2, 7},   {85, 1, 7, 48, 2, 7},   {85, 31, 7, 60, 31, 7},  // held at 31 and at 7
  };
  for (const Case& c : cases) {
    FilterInfo filter{2, 31, c.length, 3};
    RefineFilterInfo(filter, c.v, c.sharpnessThreshold, c.quantizer);
    EXPECT_EQ(filter.varianceThreshold, c.threshold) << "v " << c.v << " q " << c.quantizer;
    EXPECT_EQ(filter.maxVectorLengthCode, c.limitedLength) << "v " << c.v << " q " << c.quantizer;
  }
}

TEST(FramePlanning, LimitAndThresholdTablesAtTheirEdges) {
  const std::pair<int, int> limits[] = {{0, 3},  {15, 3},  {16, 4},  {23, 4},  {24, 5},  {31, 5},  {32, 6},
                                        {35, 6}, {36, 7},  {39, 7},  {40, 8},  {43, 8},  {44, 9},  {47, 9},
                                        {48, 10}, {55, 10}, {56, 11}, {63, 11}};
  // The first and last index of each step are listed, so a table shifted by one entry fails.
  for (const auto& [q, limit] : limits) EXPECT_EQ(kVectorLimitTable[q], limit) << q;
  const std::pair<int, int> thresholds[] = {{0, 31}, {7, 31}, {8, 16}, {15, 16}, {16, 8}, {23, 8},
                                            {24, 4}, {39, 4}, {40, 2}, {47, 2},  {48, 1}, {63, 1}};
  for (const auto& [q, threshold] : thresholds) EXPECT_EQ(kVarianceThresholdTable[q], threshold) << q;
}

TEST(FramePlanning, AverageVectorLengthOfTheFrame) {
  FrameMotion motion;
  EXPECT_EQ(AverageVectorLength(motion), 10);  // no vectors
  motion.vectors = 4;
  motion.sumAbsX = 30;
  motion.sumAbsY = 50;
  // 50 * 10 / 4: the larger of the two sums, in tenths, over the number of vectors. Adding both
  // sums would give 200.
  EXPECT_EQ(AverageVectorLength(motion), 125);
}

TEST(FramePlanning, ResampleLevelMovesWithTheBuffer) {
  struct Case {
    std::int64_t level, afterKey;
    int from, to;
  };
  // Down mark 20000, up mark 60000, optimal 50000.
  const Case cases[] = {{10000, 15000, 2, 3}, {10000, 5000, 2, 2}, {10000, 15000, 5, 5}, {70000, 65000, 2, 1},
                        {56000, 60000, 2, 1}, {58000, 59000, 0, 0}, {40000, 30000, 2, 2}};
  // Each call moves one level at most. A low buffer raises the level if it has also dropped since
  // the key frame, so 10000 after 5000 stays put. Levels 5 and 0 are the ends. 56000 moves back
  // towards full size although it is under the up mark.
  for (const Case& c : cases) {
    RateControlState state;
    RateSettings settings;
    settings.resampleDownMark = 20000;
    settings.resampleUpMark = 60000;
    settings.optimalBuffer = 50000;
    state.bufferLevel = c.level;
    state.levelAfterKey = c.afterKey;
    state.resampleLevel = c.from;
    MoveResampleLevel(state, settings);
    EXPECT_EQ(state.resampleLevel, c.to) << c.level;
  }
}

TEST(FramePlanning, QuantizerAverageLeansOnTheFloorAtFirst) {
  RateControlState state;
  RateSettings settings;
  settings.configuredFloor = 10;
  state.frameQuantizer = 40;
  UpdateQuantizerAverage(state, settings);
  EXPECT_EQ(state.quantizerAverage, 41);  // (10 + 41) / 2 = 25 is raised to the quantizer + 1
  state.frameQuantizer = 10;
  UpdateQuantizerAverage(state, settings);
  // 25 is the mean of the quantizers 40 and 10. Averaged with the floor of 10 it gives 17, which
  // is above the quantizer + 1 and so is not raised this time.
  EXPECT_EQ(state.quantizerAverage, (25 + 10) / 2);
}

}  // namespace
}  // namespace vp6
