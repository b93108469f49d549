/*
 * Checks how 64 band numbers become a scan order, its inverse and a table of highest indices, and
 * how band numbers are fitted to counts of zero coefficients. Lower bands are scanned first, and
 * ties keep index order.
 */
#include "codecs/vp6/ScanTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "codecs/vp6/CoefficientOrder.h"

#include "codecs/vp6/ModelTables.h"
#include "codecs/vp6/ScanBandFitting.h"

namespace vp6 {
namespace {

TEST(ScanTables, DefaultBandsKeepTheZigzagOrder) {
  ScanTables tables;
  BuildScanTables(kDefaultScanBands, 6, tables);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(tables.scanOrder[i], i);
  EXPECT_TRUE(tables.zigzag);
  EXPECT_EQ(tables.countIndex[0], 0);
  EXPECT_EQ(tables.countIndex[10], 10);
  ScanTables later;
  // The second argument decides what countIndex holds: with 6 the highest index so far, with 7 one
  // more than that, so the last entry is 63 or 64.
  BuildScanTables(kDefaultScanBands, 7, later);
  EXPECT_EQ(later.countIndex[0], 1);
  EXPECT_EQ(later.countIndex[63], 64);
}

TEST(ScanTables, OrdersByBandThenIndexAndCountsTheHighestIndexSoFar) {
  std::uint8_t bands[64];
  std::fill(bands, bands + 64, 15);
  // The scan becomes 0, 40, 5, 9, 1 and so on: index 0 stays first despite band 15. The highest of
  // the first four is 40.
  bands[40] = 0;
  bands[9] = 1;
  bands[5] = 1;
  ScanTables tables;
  BuildScanTables(bands, 6, tables);
  EXPECT_EQ(tables.scanOrder[1], 40);
  EXPECT_EQ(tables.scanOrder[2], 5);
  EXPECT_EQ(tables.scanOrder[3], 9);
  EXPECT_EQ(tables.scanOrder[4], 1);
  EXPECT_EQ(tables.countIndex[3], 40);
  EXPECT_EQ(tables.countIndex[63], 63);
  std::array<int, 64> seen{};
  for (int i = 0; i < 64; ++i) ++seen[tables.scanOrder[i]];
  for (int count : seen) EXPECT_EQ(count, 1);
  EXPECT_FALSE(tables.zigzag);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(tables.scanIndexOf[tables.scanOrder[i]], i);
}

TEST(ScanBandFitting, OftenCodedPositionsComeFirst) {
  std::uint16_t zeros[64];
  std::fill(zeros, zeros + 64, 100);  // 100 blocks: every position always zero...
  // `zeros` is indexed by raster position but `bands` by zigzag index.
  zeros[ZigzagToRaster[30]] = 0;      // ...except 30, always coded
  zeros[ZigzagToRaster[12]] = 50;
  std::uint8_t bands[64] = {};
  FitScanBands(zeros, 100, bands);
  EXPECT_EQ(bands[30], 0);
  EXPECT_EQ(bands[12], 1);
  EXPECT_EQ(bands[1], 1);   // ties keep index order: 1 and 2 follow 12 in band 1
  EXPECT_EQ(bands[2], 1);
  EXPECT_EQ(bands[3], 2);
  EXPECT_EQ(bands[63], 15);
}

}  // namespace
}  // namespace vp6
