/*
 * Computes the lookup tables that turn YUV into packed RGB and RGB into YUV without multiplying
 * per pixel. GetColorTables runs the builders once and hands out the same read-only set
 * afterwards. The YUV-to-RGB builder also fills the pack tables, so the two always come together.
 */
#include "ColorTables.h"

#include <algorithm>
#include <memory>

namespace ryxds {

int RoundHalfAwayFromZero(double x) {
  return static_cast<int>(x >= 0 ? x + 0.5 : x - 0.5);
}

void BuildRgbPackTables(RgbPackTables* tables) {
  for (int i = 0; i < RgbPackTables::kSize; ++i) {
    // Index 480 stands for the sum 200. The widest sums, yl plus ub, run from -277 to 534 and so
    // stay inside the table.
    const auto c = static_cast<std::uint32_t>(std::clamp(i + RgbPackTables::kLowest, 0, 255));
    tables->rgb32[kRed][i] = c << 16;
    tables->rgb32[kGreen][i] = c << 8;
    tables->rgb32[kBlue][i] = c;
    tables->rgb555[kRed][i] = static_cast<std::uint16_t>((c >> 3) << 10);
    tables->rgb555[kGreen][i] = static_cast<std::uint16_t>((c >> 3) << 5);
    tables->rgb555[kBlue][i] = static_cast<std::uint16_t>(c >> 3);
    tables->rgb565[kRed][i] = static_cast<std::uint16_t>((c >> 3) << 11);
    tables->rgb565[kGreen][i] = static_cast<std::uint16_t>((c >> 2) << 5);
    tables->rgb565[kBlue][i] = static_cast<std::uint16_t>(c >> 3);
  }
}

void BuildYuvToRgbTables(YuvToRgbTables* tables, RgbPackTables* pack) {
  BuildRgbPackTables(pack);
  for (int i = 0; i < 256; ++i) {
    const double m = i - 128;
    tables->yl[i] = static_cast<std::int16_t>(RoundHalfAwayFromZero(1.164 * (i - 16)));
    tables->ub[i] = static_cast<std::int16_t>(RoundHalfAwayFromZero(2.017 * m));
    tables->ug[i] = static_cast<std::int16_t>(RoundHalfAwayFromZero(0.392 * m));
    tables->vr[i] = static_cast<std::int16_t>(RoundHalfAwayFromZero(1.596 * m));
    tables->vg[i] = static_cast<std::int16_t>(RoundHalfAwayFromZero(0.813 * m));
  }
}

// The constants are 16.5 and 128.5 times 32768: the offset plus a half for rounding. White gives Y
// = (28147 * 255 + 540672) >> 15 = 235, and any grey gives U = V = 128.
void BuildRgbToYuvTables(RgbToYuvTables* tables) {
  for (int i = 0; i < 256; ++i) {
    tables->yr[i] = 8421 * i;
    tables->yg[i] = 16515 * i + 540672;
    tables->yb[i] = 3211 * i;
    tables->ur[i] = -4849 * i + 4210688;
    tables->ug[i] = -9535 * i;
    tables->vg[i] = -12058 * i + 4210688;
    tables->vb[i] = -2326 * i;
    tables->k14385[i] = 14385 * i;
  }
}

const ColorTables& GetColorTables() {
  // A function-local static is built once even when several threads ask at the same time.
  static const std::unique_ptr<const ColorTables> tables = [] {
    auto built = std::make_unique<ColorTables>();
    BuildYuvToRgbTables(&built->yuvToRgb, &built->pack);
    BuildRgbToYuvTables(&built->rgbToYuv);
    return std::unique_ptr<const ColorTables>(std::move(built));
  }();
  return *tables;
}

}  // namespace ryxds
