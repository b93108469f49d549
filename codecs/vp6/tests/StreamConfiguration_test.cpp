/*
 * Checks how frame timestamps steer the rate control's frame rate and the bit budgets derived from
 * it. Each test starts from a configured parameter block and feeds times to
 * UpdateFrameRateEstimate, which changes the block in place, so a call depends on the time and
 * estimate left by the one before.
 */
#include "codecs/vp6/StreamConfiguration.h"

#include <gtest/gtest.h>

namespace vp6 {
namespace {

constexpr std::int64_t kFifteenth = 666667;  // 1/15 s in 100 ns units

// 300 kbit/s at 30 frames/s, a key budget of 30000 bits every 300 frames, the last frame at time 10^7.
ContextParameters Configured(int dropLevel) {
  ContextParameters c;
  c.target = 300000;
  c.frameRate = 30;
  c.contextFrameRate = 30 / (dropLevel + 1);
  c.dropLevel = dropLevel;
  c.keyFrameBudget = 30000;
  c.keyFrameFrequency = 300;
  c.frameRateEstimate = 30;
  c.previousFrameTime = 10000000;
  return c;
}

TEST(StreamConfiguration, FrameRateEstimateFromTheFrameTimes) {
  struct Case {
    const char* name;
    double estimate;  // before
    bool frameCoded;
    std::int64_t time;
    int dropLevel;
    bool moved;
    double estimateAfter;
    int integerRate, contextRate;
  };
  // The new estimate weighs the measured rate once and the old estimate seven times: (15 + 210) /
  // 8 = 28.125. The integer rate is 28, and drop level 2 leaves 28 / 3 = 9 for the context.
  const double moved = (1e7 / kFifteenth + 7 * 30.0) / 8;  // 28.125
  const Case cases[] = {
      {"1/15 s later", 30, true, 10000000 + kFifteenth, 0, true, moved, 28, 28},
      {"1/15 s later, drop level 1", 30, true, 10000000 + kFifteenth, 1, true, moved, 28, 14},
      {"1/15 s later, drop level 2", 30, true, 10000000 + kFifteenth, 2, true, moved, 28, 9},
      {"first frame", 22.5, false, 10000000 + kFifteenth, 0, false, 30, 30, 30},
      {"no estimate yet", 0, true, 10000000 + kFifteenth, 0, false, 30, 30, 30},
      {"equal time", 22.5, true, 10000000, 0, false, 30, 30, 30},
      {"earlier time", 22.5, true, 9000000, 1, false, 30, 30, 15},
  };
  for (const Case& c : cases) {
    ContextParameters p = Configured(c.dropLevel);
    p.frameRateEstimate = c.estimate;
    EXPECT_EQ(UpdateFrameRateEstimate(p, c.time, c.frameCoded), c.moved) << c.name;
    EXPECT_DOUBLE_EQ(p.frameRateEstimate, c.estimateAfter) << c.name;
    EXPECT_EQ(p.frameRate, c.integerRate) << c.name;
    EXPECT_EQ(p.contextFrameRate, c.contextRate) << c.name;
    // The time is stored even when the estimate was reset, so the next interval is measured from
    // this frame.
    EXPECT_EQ(p.previousFrameTime, c.time) << c.name;
    if (c.moved) {
      EXPECT_EQ(p.averageFrameBits, 300000u / c.contextRate) << c.name;
      // The key-frame budget is spread over time before the rest is shared out. At rate 28 it
      // takes 30000 x 28 / 300 = 2800 bits a second, leaving 297200 / 28 = 10614 per frame.
      EXPECT_EQ(p.interFrameTarget, (300000 - 30000 * c.contextRate / 300) / c.contextRate) << c.name;
    }
  }
}

TEST(StreamConfiguration, FrameRateEstimateSettlesOnTheFrameTimes) {
  ContextParameters p = Configured(0);
  // Each step keeps 7/8 of the remaining distance, so after 60 frames the gap of 15 has shrunk to
  // about 0.005.
  for (int frame = 1; frame <= 60; ++frame) UpdateFrameRateEstimate(p, 10000000 + frame * kFifteenth, true);
  EXPECT_EQ(p.frameRate, 15);
  EXPECT_EQ(p.averageFrameBits, 300000u / 15);
  // A burst of times close together cannot drive the rate past what configure allows.
  for (int frame = 1; frame <= 200; ++frame) UpdateFrameRateEstimate(p, 20000000 + frame, true);
  // The first burst time lies before the last time above, 50000020, so that call resets the
  // estimate to 30. The later ones are one 100 ns unit apart, a measured rate of 10^7, and the
  // result stops at 1000.
  EXPECT_EQ(p.frameRate, 1000);
}

}  // namespace
}  // namespace vp6
