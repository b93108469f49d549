/*
 * Checks lookup tables that are indexed with negative numbers too, so each returned pointer has to
 * address the entry for zero rather than the start of its storage.
 */
#include "codecs/vp6/GlobalTables.h"

#include <gtest/gtest.h>

namespace vp6 {
namespace {

TEST(GlobalTables, ClampTableLimitsEveryIndexToAByte) {
  const std::uint8_t* clamp = ClampTable();
  EXPECT_EQ(clamp[-256], 0);
  EXPECT_EQ(clamp[-1], 0);
  EXPECT_EQ(clamp[0], 0);
  EXPECT_EQ(clamp[137], 137);
  EXPECT_EQ(clamp[255], 255);
  EXPECT_EQ(clamp[256], 255);
  EXPECT_EQ(clamp[511], 255);
}

TEST(GlobalTables, AbsoluteValuesAndSquaresCoverBothEnds) {
  for (int v : {-255, -1, 0, 1, 254, 255}) {
    EXPECT_EQ(AbsTable()[v], v < 0 ? -v : v) << v;
    EXPECT_EQ(SquareTable()[v], v * v) << v;
  }
}

}  // namespace
}  // namespace vp6
