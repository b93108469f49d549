/*
 * Turns one block of quantised coefficients into 64 residuals in plain integer arithmetic. Each
 * full or short entry dequantises into a local 64-value raster, then runs a row pass and a column
 * pass over it; the DC-only entries skip both and fill the block with one value. Encoder and
 * decoder entries share the transform and differ in coefficient order and in the width kept for
 * products. Nothing is kept between calls.
 */
#include "codecs/vp6/InverseDct.h"

#include <algorithm>

#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/FixedPoint.h"

namespace vp6 {
namespace {

// The shift rounds towards minus infinity, not towards zero, so M(-1, c) is -1 for a constant
// between 1 and 65536. Regrouping sums around M therefore changes low bits.
int M(int x, int c) { return Product32(x, c) >> 16; }

// a to d come from the odd inputs, e to h from the even ones. Sums such as a - c are formed before
// their product with C4, and the SIMD lanes use the same order so that truncation agrees.
void InverseDct1d(const int* x, int* y) {
  const int a = M(x[1], C1) + M(x[7], C7), b = M(x[1], C7) - M(x[7], C1);
  const int c = M(x[3], C3) + M(x[5], C5), d = M(x[5], C3) - M(x[3], C5);
  const int ad = M(a - c, C4), bd = M(b - d, C4), cd = a + c, dd = b + d;
  const int e = M(x[0] + x[4], C4), f = M(x[0] - x[4], C4);
  const int g = M(x[2], C2) + M(x[6], C6), h = M(x[2], C6) - M(x[6], C2);
  const int ed = e - g, gd = e + g, add = f + ad, bdd = bd - h, fd = f - ad, hd = bd + h;
  y[0] = gd + cd;
  y[7] = gd - cd;
  y[1] = add + hd;
  y[2] = add - hd;
  y[3] = ed + dd;
  y[4] = ed - dd;
  y[5] = fd + bdd;
  y[6] = fd - bdd;
}

// Row pass into 16-bit values, then the column pass with (y + 8) >> 4. The short form reads only
// the top-left 4x4 values (x4..x7 taken as zero, rows 4..7 left zero).
template <bool Short>
void InverseDct2d(const std::int32_t* dequantized, std::int16_t* output) {
  constexpr int kUsed = Short ? 4 : 8;
  std::int16_t rows[64] = {};
  for (int r = 0; r < kUsed; ++r) {
    int x[8] = {}, y[8];
    for (int k = 0; k < kUsed; ++k) x[k] = dequantized[r * 8 + k];
    // A zero row transforms to zeros, which rows already holds.
    if (std::all_of(x, x + 8, [](int v) { return v == 0; })) continue;
    InverseDct1d(x, y);
    for (int k = 0; k < 8; ++k) rows[r * 8 + k] = static_cast<std::int16_t>(y[k]);
  }
  for (int col = 0; col < 8; ++col) {
    int x[8] = {}, y[8];
    for (int v = 0; v < kUsed; ++v) x[v] = rows[v * 8 + col];
    InverseDct1d(x, y);
    // Adding 8 rounds to nearest with halves upwards: 24 gives 2, -24 gives -1.
    for (int v = 0; v < 8; ++v) output[v * 8 + col] = static_cast<std::int16_t>((y[v] + 8) >> 4);
  }
}

// The encoder keeps the dequantised products in 32 bits.
template <int Count>
void DequantizeZigzagFirst(const std::int16_t* coefficients, const std::int16_t* factors, std::int32_t* raster) {
  // Only Count positions are written below, so the rest must be cleared first.
  std::fill(raster, raster + 64, 0);
  raster[0] = Product32(coefficients[0], factors[0]);
  // One factor, factors[1], serves every AC position. The SIMD members multiply by the factor at
  // each position, so results agree only if entries 1 to 63 are equal.
  for (int j = 1; j < Count; ++j) raster[ZigzagToRaster[j]] = Product32(coefficients[j], factors[1]);
}

void DequantizeZigzag_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int32_t* raster) {
  DequantizeZigzagFirst<64>(coefficients, factors, raster);
}

void DequantizeZigzag10_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int32_t* raster) {
  DequantizeZigzagFirst<10>(coefficients, factors, raster);
}

// The decoder keeps them in 16 bits.
void DequantizeRaster16(const std::int16_t* coefficients, const std::int16_t* factors, std::int32_t* raster) {
  // The cast wraps: 300 x 200 = 60000 becomes -5536.
  raster[0] = static_cast<std::int16_t>(coefficients[0] * factors[0]);
  for (int i = 1; i < 64; ++i) raster[i] = static_cast<std::int16_t>(coefficients[i] * factors[1]);
}

void FillBlock(std::int16_t* output, std::int16_t value) { std::fill(output, output + 64, value); }

}  // namespace

void EncoderIdctFull_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  std::int32_t dequantized[64];
  DequantizeZigzag_C(coefficients, factors, dequantized);
  InverseDct2d<false>(dequantized, output);
}

void EncoderIdct10_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  std::int32_t dequantized[64];
  DequantizeZigzag10_C(coefficients, factors, dequantized);
  InverseDct2d<true>(dequantized, output);
}

// The product is not wrapped to 16 bits here: 300 x 200 gives 60015 >> 5 = 1875, where
// DcOnlyResidual16 gives -173.
void EncoderIdctDc_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  FillBlock(output, static_cast<std::int16_t>((std::int64_t{Product32(coefficients[0], factors[0])} + 15) >> 5));
}

void DecoderIdctFull_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  std::int32_t dequantized[64];
  DequantizeRaster16(coefficients, factors, dequantized);
  InverseDct2d<false>(dequantized, output);
}

void DecoderIdct10_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  std::int32_t dequantized[64];
  // All 64 values are dequantised, but the short transform reads only the top-left 4x4, so
  // anything outside it is ignored.
  DequantizeRaster16(coefficients, factors, dequantized);
  InverseDct2d<true>(dequantized, output);
}

void DecoderIdctDc_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output) {
  FillBlock(output, DcOnlyResidual16(coefficients[0], factors[0]));
}

}  // namespace vp6
