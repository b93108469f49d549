/*
 * Turns packed video rows into planar 4:2:0 in plain C++: full-size Y, with U and V halved in both
 * directions. Two templates do the work, one weighting RGB through the shared colour tables and
 * one sorting the bytes of a 4:2:2 layout; the exported functions only pick the pixel size or byte
 * order. Both templates take two source rows at a time and write two luma rows, then one row each
 * of U and V. The caller supplies the planes, with a chroma pitch of half the luma pitch.
 */
#include "ColorTables.h"
#include "ConversionKernels.h"

namespace ryxds {

using colorrows::PackedLayout;

namespace {

// Source pixels are blue, green, red (and a fourth byte RGB32 ignores), kBytes apart.
template <int kBytes>
void RgbToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                   std::uint8_t* v, int sourceStride, int lumaStride) {
  const RgbToYuvTables& t = GetColorTables().rgbToYuv;
  const std::ptrdiff_t chromaStride = lumaStride >> 1;
  // Two luma rows share one chroma row, so rows go in pairs; with an odd height the last row is
  // not converted.
  for (int j = 0; j < height / 2; ++j) {
    // The stride is widened before the multiplication, so a large offset does not overflow int and
    // a negative stride steps backwards through memory.
    const std::uint8_t* s[2] = {source + static_cast<std::ptrdiff_t>(sourceStride) * 2 * j,
                                source + static_cast<std::ptrdiff_t>(sourceStride) * (2 * j + 1)};
    std::uint8_t* luma[2] = {y + static_cast<std::ptrdiff_t>(lumaStride) * 2 * j,
                             y + static_cast<std::ptrdiff_t>(lumaStride) * (2 * j + 1)};
    for (int r = 0; r < 2; ++r) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = s[r] + kBytes * x;
        // The table sums are fixed point with 15 fraction bits, which the shift removes.
        luma[r][x] = static_cast<std::uint8_t>((t.yr[p[2]] + t.yg[p[1]] + t.yb[p[0]]) >> 15);
      }
    }
    std::uint8_t* uRow = u + chromaStride * j;
    std::uint8_t* vRow = v + chromaStride * j;
    for (int c = 0; c < width / 2; ++c) {
      // Starting at 2 rounds the mean of four to nearest: 10, 10, 11 and 11 give 44 >> 2 = 11,
      // where a start at 0 would give 10.
      int sum[3] = {2, 2, 2};
      for (int r = 0; r < 2; ++r) {
        for (int k = 0; k < 2; ++k) {
          const std::uint8_t* p = s[r] + kBytes * (2 * c + k);
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
      const int b = sum[0] >> 2, g = sum[1] >> 2, red = sum[2] >> 2;
      // One table serves blue in U and red in V, which carry the same weight.
      uRow[c] = static_cast<std::uint8_t>((t.ur[red] + t.ug[g] + t.k14385[b]) >> 15);
      vRow[c] = static_cast<std::uint8_t>((t.k14385[red] + t.vg[g] + t.vb[b]) >> 15);
    }
  }
}

template <PackedLayout kLayout>
void PackedToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                      std::uint8_t* v, int sourceStride, int lumaStride) {
  const std::ptrdiff_t chromaStride = lumaStride >> 1;
  for (int j = 0; j < height / 2; ++j) {
    const std::uint8_t* s0 = source + static_cast<std::ptrdiff_t>(sourceStride) * 2 * j;
    const std::uint8_t* s1 = s0 + sourceStride;
    std::uint8_t* y0 = y + static_cast<std::ptrdiff_t>(lumaStride) * 2 * j;
    std::uint8_t* y1 = y0 + lumaStride;
    for (int x = 0; x < width; ++x) {
      // Two pixels share four bytes: pixel 5 is the second of the third group, at 8 + kLayout.y1.
      const int at = 4 * (x / 2) + ((x & 1) ? kLayout.y1 : kLayout.y0);
      y0[x] = s0[at];
      y1[x] = s1[at];
    }
    std::uint8_t* uRow = u + chromaStride * j;
    std::uint8_t* vRow = v + chromaStride * j;
    for (int c = 0; c < width / 2; ++c) {
      // The average drops its half, so 100 and 101 give 100. The SIMD kernel truncates in the same
      // way, which keeps the two results equal.
      uRow[c] = static_cast<std::uint8_t>((s0[4 * c + kLayout.u] + s1[4 * c + kLayout.u]) >> 1);
      vRow[c] = static_cast<std::uint8_t>((s0[4 * c + kLayout.v] + s1[4 * c + kLayout.v]) >> 1);
    }
  }
}

}  // namespace

void Rgb32ToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                     std::uint8_t* v, int sourceStride, int lumaStride) {
  RgbToPlanar_C<4>(source, width, height, y, u, v, sourceStride, lumaStride);
}

void Rgb24ToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                     std::uint8_t* v, int sourceStride, int lumaStride) {
  RgbToPlanar_C<3>(source, width, height, y, u, v, sourceStride, lumaStride);
}

// The three 4:2:2 formats differ only in the byte offsets of their layout constant.
void UyvyToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                    std::uint8_t* v, int sourceStride, int lumaStride) {
  PackedToPlanar_C<colorrows::kUyvyLayout>(source, width, height, y, u, v, sourceStride, lumaStride);
}

void Yuy2ToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                    std::uint8_t* v, int sourceStride, int lumaStride) {
  PackedToPlanar_C<colorrows::kYuy2Layout>(source, width, height, y, u, v, sourceStride, lumaStride);
}

void YvyuToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                    std::uint8_t* v, int sourceStride, int lumaStride) {
  PackedToPlanar_C<colorrows::kYvyuLayout>(source, width, height, y, u, v, sourceStride, lumaStride);
}

}  // namespace ryxds
