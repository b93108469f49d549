/*
 * Computes 8x8 predictions at sub-pixel positions in plain C++. The distance between the two
 * reference pointers, not the fractions, picks the direction: a neighbour along one axis takes a
 * single filter pass, a diagonal one takes a horizontal pass into a byte block and then a vertical
 * pass over it. Each pass rounds back to whole pixel values, so the order of the passes and the
 * 8-bit intermediate are part of the result.
 */
#include "codecs/vp6/SubpelPrediction.h"

#include <algorithm>
#include <array>

#include "codecs/vp6/SubpelTaps.h"

namespace vp6 {
namespace {

using Taps4 = std::array<std::int32_t, 4>;
using Taps2 = std::array<std::int32_t, 2>;

// Adding 64 before the shift by 7 rounds to the nearest 128th: a sum of 200 gives 264 >> 7 = 2.
// Negative taps can push the sum outside the pixel range, so it is clamped: -200 gives -136 >> 7 =
// -2, which becomes 0.
int Bicubic(const std::uint8_t* p, int step, const Taps4& t) {
  const int sum = t[0] * p[-step] + t[1] * p[0] + t[2] * p[step] + t[3] * p[2 * step];
  return std::clamp((sum + 64) >> 7, 0, 255);
}

int Bilinear(const std::uint8_t* p, int step, const Taps2& t) { return (t[0] * p[0] + t[1] * p[step] + 64) >> 7; }

// One direction over 8 rows of 8 outputs; Out is the output's sample type (pitch 8).
template <typename Out>
void Bicubic1D_C(const std::uint8_t* source, int stride, int step, const Taps4& taps, Out* out) {
  // Rows advance by stride while the taps reach along step, so one loop serves both directions.
  // With step 1 it reads columns -1 to 9 of each row.
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      out[row * 8 + col] = static_cast<Out>(Bicubic(source + row * stride + col, step, taps));
}

template <typename Out>
void Bilinear1D_C(const std::uint8_t* source, int stride, int step, const Taps2& taps, Out* out) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      out[row * 8 + col] = static_cast<Out>(Bilinear(source + row * stride + col, step, taps));
}

// Rows -1..9 filtered horizontally (clamped), then vertically over that block.
template <typename Out>
void Bicubic2D_C(const std::uint8_t* source, int stride, const Taps4& horizontal, const Taps4& vertical, Out* out) {
  std::array<std::uint8_t, 11 * 8> rows;
  for (int row = 0; row < 11; ++row)
    for (int col = 0; col < 8; ++col)
      rows[row * 8 + col] = static_cast<std::uint8_t>(Bicubic(source + (row - 1) * stride + col, 1, horizontal));
  // Skipping 8 bytes makes stored row 1 the first output row, so its first tap finds source row -1
  // in stored row 0. Output row 7 reaches stored row 10, the last one.
  Bicubic1D_C(rows.data() + 8, 8, 8, vertical, out);
}

// Rows 0..8 filtered horizontally, then vertically.
template <typename Out>
void Bilinear2D_C(const std::uint8_t* source, int stride, const Taps2& horizontal, const Taps2& vertical, Out* out) {
  // Output row 7 blends rows 7 and 8, hence the ninth row.
  std::array<std::uint8_t, 9 * 8> rows;
  for (int row = 0; row < 9; ++row)
    for (int col = 0; col < 8; ++col)
      rows[row * 8 + col] = static_cast<std::uint8_t>(Bilinear(source + row * stride + col, 1, horizontal));
  Bilinear1D_C(rows.data(), 8, 8, vertical, out);
}

template <typename Out>
void PredictBilinear_C(const std::uint8_t* first, const std::uint8_t* second, Out* out, int stride, int xfrac,
                       int yfrac) {
  ForSubpelDirection(
      first, second, stride, xfrac, yfrac,
      [&](const std::uint8_t* start, int step, int fraction) {
        Bilinear1D_C(start, stride, step, BilinearTaps[fraction], out);
      },
      [&](const std::uint8_t* start) { Bilinear2D_C(start, stride, BilinearTaps[xfrac], BilinearTaps[yfrac], out); });
}

}  // namespace

SubpelStart ResolveSubpelPointers(const std::uint8_t* first, const std::uint8_t* second, int stride) {
  std::ptrdiff_t distance = second - first;
  const std::uint8_t* start = first;
  // The sign only decides which pointer is lower; swapping the two arguments selects the same
  // filter.
  if (distance < 0) {
    distance = -distance;
    start = second;
  }
  if (distance == 1) return {SubpelDirection::Horizontal, start};
  if (distance == stride) return {SubpelDirection::Vertical, start};
  if (distance == stride + 1) return {SubpelDirection::Diagonal, start};
  // The lower pointer is the top right corner of the 2x2 square here. With stride 48 and second =
  // first + 47, the square starts at first - 1.
  if (distance == stride - 1) return {SubpelDirection::Diagonal, start - 1};
  return {SubpelDirection::None, first};
}

// The mask comes first, so the result is never negative: 0x105 gives 5, while 40 and -1 (255 after
// the mask) give the last set.
int BicubicSetIndex(int filterSet) { return std::min(filterSet & 0xFF, kBicubicFilterSets - 1); }

void PredictSubpel8x8_C(const std::uint8_t* first, const std::uint8_t* second, std::int16_t* out, int stride, int xfrac,
                        int yfrac, bool useBicubic, int filterSet) {
  if (!useBicubic) return PredictBilinear_C(first, second, out, stride, xfrac, yfrac);
  const auto& taps = BicubicTaps[BicubicSetIndex(filterSet)];
  // The fractions index the tap tables unchecked and must be 0 to 7. A horizontal neighbour
  // ignores yfrac, a vertical one xfrac.
  ForSubpelDirection(
      first, second, stride, xfrac, yfrac,
      [&](const std::uint8_t* start, int step, int fraction) { Bicubic1D_C(start, stride, step, taps[fraction], out); },
      [&](const std::uint8_t* start) { Bicubic2D_C(start, stride, taps[xfrac], taps[yfrac], out); });
}

void FilterBlockBilinear_C(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out, int stride,
                           int xfrac, int yfrac) {
  PredictBilinear_C(first, second, out, stride, xfrac, yfrac);
}

}  // namespace vp6
