/*
 * Checks the two steps that pick an H.264 level: pixels to macroblocks, then frame size,
 * macroblock rate and bit rate to the first level that admits all three.
 */
#include "profile/H264LevelSearch.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(GetMacroblockCount, RoundsEachDimensionUp) {
  // Macroblocks are 16 pixels square: 640 / 16 = 40 columns by 30 rows gives 1200.
  EXPECT_EQ(GetMacroblockCount(640, 480), 1200);
  EXPECT_EQ(GetMacroblockCount(330, 16), 21) << "330 pixels are 21 columns";
  EXPECT_EQ(GetMacroblockCount(176, 144), 99);
  EXPECT_EQ(GetMacroblockCount(0, 480), 0);
  EXPECT_EQ(GetMacroblockCount(INT_MAX, INT_MAX), INT_MAX) << "no wrap";
}

// The rate is macroblocks times frames per second, such as 1200 * 30 = 36000.
struct LevelCase {
  int key, macroblocks, perSecond, bitrate;
  float level;
  const char* what;
};

TEST(FindNearestH264Level, LowestLevelThatAdmitsTheStream) {
  // A result of 0.0 means no level. Level 1b precedes 1.1 although its value 1.6 is larger, so the
  // search follows row order: at 99 macroblocks, 64 kbit/s fits 1.0 but 100 needs 1b.
  const LevelCase cases[] = {
      {2, 1200, 36000, 1500, 3.0f, "640x480 at 30 fps, Main"},
      {1, 1200, 36000, 1500, 3.0f, "the same with Baseline"},
      {1, 99, 1485, 100, 1.6f, "176x144 at 15 fps and 100 kbit/s: 1b, before 1.1"},
      {1, 396, 3000, 100, 1.1f, "a stream that needs 1.1"},
      {1, 99, 1485, 64, 1.0f, "level 1.0 exactly"},
      {2, 1200, 36000, 0, 0.0f, "a bit rate of 0"},
      {2, 1200, 36000, -5, 0.0f, "a negative bit rate"},
      {3, 1200, 36000, 1500, 0.0f, "profile key 3 has no table"},
      {2, 40000, 36000, 1500, 0.0f, "no level holds the frame"},
      {2, 1200, 36000, 250000, 0.0f, "no level holds the bit rate"},
      {2, 396, 3000, 20000, 3.2f, "the bit rate walks on from the frame's level"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindNearestH264Level(c.key, c.macroblocks, c.perSecond, c.bitrate), c.level) << c.what;
}

}  // namespace
