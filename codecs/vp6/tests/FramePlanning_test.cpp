#include "codecs/vp6/FramePlanning.h"

#include <gtest/gtest.h>

namespace vp6 {
namespace {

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

TEST(FramePlanning, FrameRateEstimateFollowsTheFrameTimes) {
  RateControlState state;
  RateSettings settings;
  state.integerFrameRate = 30;
  UpdateFrameRateEstimate(state, settings, 0);
  EXPECT_DOUBLE_EQ(state.frameRateEstimate, 30);  // no frame coded yet
  state.framesCoded = 1;
  for (int frame = 1; frame <= 60; ++frame) UpdateFrameRateEstimate(state, settings, frame * 400000LL);  // 25 fps
  EXPECT_EQ(state.integerFrameRate, 25);
  EXPECT_EQ(settings.frameRate, 25);
  EXPECT_DOUBLE_EQ(state.averageFrameBits, settings.bitRate / 25);
  settings.dropLevel = 1;
  UpdateFrameRateEstimate(state, settings, 61 * 400000LL);
  EXPECT_EQ(settings.frameRate, 12);
  UpdateFrameRateEstimate(state, settings, 0);  // a time going back falls back to the integer rate
  EXPECT_DOUBLE_EQ(state.frameRateEstimate, 25);
  EXPECT_EQ(state.previousFrameTime, 0);
}

TEST(FramePlanning, InterTargetFromTheBufferModel) {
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
  EXPECT_EQ(ComputeMotionFigures(motion, true).newVectorPercent, 40);
  EXPECT_EQ(f.vectorSize, 10);
  EXPECT_EQ(f.varX, (4 * 400 - 64) / 16);
  EXPECT_EQ(f.figure, std::min(10 + f.varX / 4, 31));
}

TEST(FramePlanning, CodedPercent) {
  EXPECT_EQ(CodedPercent(0, 300), 100);
  EXPECT_EQ(CodedPercent(100, 300), 50);
  EXPECT_EQ(CodedPercent(0, 1), 100);
  EXPECT_EQ(CodedPercent(1, 1), 0);
}

TEST(FramePlanning, GoldenBoostFromTheTables) {
  // 40 % new vectors, intra twice inter: 80; golden 20 % (smoothed 160, index 20): x 20 / 16;
  // quantizer 30: x 1000 / 1000.
  EXPECT_EQ(GoldenBoost(40, 2000, 1000, 160, 30), 100);
  EXPECT_EQ(GoldenBoost(40, 2000, 1000, 900, 30), 80 * 80 / 16);
  EXPECT_EQ(GoldenBoost(40, 2000, 0, 160, 30), 0);
}

TEST(FramePlanning, PredictionOptions) {
  FilterInfo filter;
  BaseFilterInfo(filter, 0, 8, 7, 640);
  EXPECT_EQ(filter, FilterInfo{});
  BaseFilterInfo(filter, 3, 8, 7, 640);
  EXPECT_EQ(filter, (FilterInfo{2, 31, 7, 4}));
  BaseFilterInfo(filter, 3, 6, 7, 320);
  EXPECT_EQ(filter, (FilterInfo{2, 64, 16, 3}));

  struct Case {
    int v, quantizer;
    FilterInfo expected;
  };
  // Sharpness 5 (threshold table 4), base vector length 5.
  const Case cases[] = {
      {10, 40, {2, 31, 5, 0}}, {15, 40, {2, 20, 5, 0}}, {30, 40, {2, 12, 5, 0}}, {85, 40, {2, 5, 6, 0}},
      {120, 40, {2, 5, 5, 0}}, {30, 10, {2, 16, 3, 0}}, {85, 60, {2, 5, 6, 0}}, {120, 50, {2, 5, 5, 0}},
  };
  for (const Case& c : cases) {
    FilterInfo refined{2, 0, 5, 0};
    RefineFilterInfo(refined, c.v, 5, c.quantizer);
    EXPECT_EQ(refined, c.expected) << c.v << " at " << c.quantizer;
  }
}

TEST(FramePlanning, ResampleLevelMovesWithTheBuffer) {
  struct Case {
    std::int64_t level, afterKey;
    int from, to;
  };
  // Down mark 20000, up mark 60000, optimal 50000.
  const Case cases[] = {{10000, 15000, 2, 3}, {10000, 5000, 2, 2}, {10000, 15000, 5, 5}, {70000, 65000, 2, 1},
                        {56000, 60000, 2, 1}, {58000, 59000, 0, 0}, {40000, 30000, 2, 2}};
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
  EXPECT_EQ(state.quantizerAverage, (25 + 10) / 2);
}

}  // namespace
}  // namespace vp6
