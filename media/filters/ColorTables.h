#pragma once
// Fixed-point BT.601 lookup tables of the plain converters, built once and read-only afterwards.

#include <cstdint>

namespace ryxds {

struct YuvToRgbTables {
  std::int16_t yl[256];  // rnd(1.164 * (y - 16))
  std::int16_t ub[256];  // rnd(2.017 * (c - 128))
  std::int16_t ug[256];  // rnd(0.392 * (c - 128))
  std::int16_t vr[256];  // rnd(1.596 * (c - 128))
  std::int16_t vg[256];  // rnd(0.813 * (c - 128))
};

// Clip to 0..255 and shift into the channel's place, indexed by the unclipped sum.
struct RgbPackTables {
  static constexpr int kLowest = -280;
  static constexpr int kHighest = 542;
  static constexpr int kSize = kHighest - kLowest + 1;
  // Entry for sum s is at [s - kLowest].
  std::uint32_t rgb32[3][kSize];  // red << 16, green << 8, blue (also used for RGB24)
  std::uint16_t rgb555[3][kSize];
  std::uint16_t rgb565[3][kSize];
};

// Products of the RGB-to-YUV sums, 15-bit fixed point, each sum's constant folded into one table.
struct RgbToYuvTables {
  std::int32_t yr[256], yg[256], yb[256];  // 8421 R, 16515 G + 540672, 3211 B
  std::int32_t ur[256], ug[256];           // -4849 R + 4210688, -9535 G
  std::int32_t vg[256], vb[256];           // -12058 G + 4210688, -2326 B
  std::int32_t k14385[256];                // U's blue and V's red
};

struct ColorTables {
  YuvToRgbTables yuvToRgb;
  RgbPackTables pack;
  RgbToYuvTables rgbToYuv;
};

enum RgbChannel { kRed = 0, kGreen = 1, kBlue = 2 };

// rnd() of the tables: half away from zero.
int RoundHalfAwayFromZero(double x);

void BuildRgbPackTables(RgbPackTables* tables);
void BuildYuvToRgbTables(YuvToRgbTables* tables, RgbPackTables* pack);
void BuildRgbToYuvTables(RgbToYuvTables* tables);

// The process's tables, built on first use by exactly one thread.
const ColorTables& GetColorTables();

}  // namespace ryxds
