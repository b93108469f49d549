/*
 * Checks the precomputed tables for YUV to RGB conversion: their rounding, their end values, and
 * that the packing tables are wide enough for the sums looked up in them. All tests read the one
 * shared instance from GetColorTables, whose address must be the same for every thread.
 */
#include "media/filters/ColorTables.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "media/filters/ColorRows.h"

namespace ryxds {
namespace {

TEST(ColorTables, RoundsHalfAwayFromZero) {
  EXPECT_EQ(RoundHalfAwayFromZero(2.5), 3);
  EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3);
  EXPECT_EQ(RoundHalfAwayFromZero(2.49), 2);
  EXPECT_EQ(RoundHalfAwayFromZero(-2.49), -2);
}

TEST(ColorTables, LumaAndChromaEnds) {
  const YuvToRgbTables& t = GetColorTables().yuvToRgb;
  EXPECT_EQ(t.yl[16], 0);
  EXPECT_EQ(t.yl[235], 255);
  // 1.164 x (0 - 16) = -18.6 rounds to -19; at the other end 1.164 x 239 = 278.2 rounds to 278.
  EXPECT_EQ(t.yl[0], -19);
  EXPECT_EQ(t.yl[255], 278);
  EXPECT_EQ(t.yl[141], 146);  // 1.164 x 125 = 145.5 rounds up
  EXPECT_EQ(t.ub[128], 0);
  EXPECT_EQ(t.ub[0], -258);
  EXPECT_EQ(t.ub[255], 256);
  EXPECT_EQ(t.ug[0], -50);
  EXPECT_EQ(t.vr[255], 203);
  EXPECT_EQ(t.vg[0], -104);
}

// Every sum an output converter forms, dither included, has an entry.
TEST(ColorTables, PackTablesCoverEverySum) {
  const YuvToRgbTables& t = GetColorTables().yuvToRgb;
  int lowest = 0, highest = 0;
  for (int y = 0; y < 256; ++y) {
    for (int c = 0; c < 256; ++c) {
      for (int d : {0, 7}) {
        const int l = t.yl[y] + d;
        // Red, green twice, and blue. Green depends on both chroma values, so pairing c with 255 -
        // c and with c reaches all four corners. Blue gives the widest sums, -19 - 258 = -277 and
        // 278 + 7 + 256 = 541.
        for (int s : {l + t.vr[c], l - t.ug[c] - t.vg[255 - c], l - t.ug[c] - t.vg[c], l + t.ub[c]}) {
          lowest = std::min(lowest, s);
          highest = std::max(highest, s);
        }
      }
    }
  }
  EXPECT_GE(lowest, RgbPackTables::kLowest);
  EXPECT_LE(highest, RgbPackTables::kHighest);
}

TEST(ColorTables, PackTablesClipAndShift) {
  const RgbPackTables& p = GetColorTables().pack;
  // Sums can be negative, so index 0 of a table stands for kLowest.
  const auto at = [](int sum) { return sum - RgbPackTables::kLowest; };
  EXPECT_EQ(p.rgb32[kRed][at(-280)], 0u);
  EXPECT_EQ(p.rgb32[kRed][at(542)], 255u << 16);
  EXPECT_EQ(p.rgb32[kGreen][at(100)], 100u << 8);
  EXPECT_EQ(p.rgb32[kBlue][at(300)], 255u);
  EXPECT_EQ(p.rgb555[kRed][at(255)], 31 << 10);
  EXPECT_EQ(p.rgb555[kGreen][at(255)], 31 << 5);
  EXPECT_EQ(p.rgb565[kRed][at(255)], 31 << 11);
  EXPECT_EQ(p.rgb565[kGreen][at(255)], 63 << 5);
  // Six-bit green keeps 7 >> 2 = 1, while five-bit blue below keeps 7 >> 3 = 0.
  EXPECT_EQ(p.rgb565[kGreen][at(7)], 1 << 5);
  EXPECT_EQ(p.rgb555[kBlue][at(7)], 0);
}

TEST(ColorTables, BuiltOnceWhenManyThreadsAskAtOnce) {
  // Sized up front, so the reference each thread writes through stays valid.
  std::vector<const ColorTables*> seen(8);
  std::vector<std::thread> threads;
  for (auto& s : seen) {
    threads.emplace_back([&s] { s = &GetColorTables(); });
  }
  for (auto& t : threads) t.join();
  for (const ColorTables* s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
}  // namespace ryxds
