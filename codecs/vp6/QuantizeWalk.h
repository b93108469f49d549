#pragma once
// The SIMD quantisers' second half: the zig-zag walk over the coefficients outside the narrowest
// AC zero bin. Internal to each file that includes it (one is built for AVX2).

#include <cstdint>
#include <cstring>

#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/QuantizeBlock.h"

namespace vp6 {
namespace {  // NOLINT: internal linkage on purpose (see above)

// Raster index to zig-zag position.
constexpr CoefficientOrder RasterToZigzag = [] {
  CoefficientOrder order{};
  for (int j = 0; j < 64; ++j) order[ZigzagToRaster[j]] = static_cast<std::uint8_t>(j);
  return order;
}();

// The DC rule, noting in run whether the DC fell in its zero bin.
inline int QuantizeDc(const QuantizerRecord& record, int v, int& run) {
  const int q = QuantizeDcCoefficient(record, v);
  if (v < record.dcZeroBin && v > -record.dcZeroBin) run = 1;
  return q;
}

// magnitudes: every raster coefficient quantised outside any bin; outside: by raster index, the
// coefficients outside the narrowest bin (bit 0 for the DC). zeroCounts already counts the ones
// inside it. An AC coefficient inside the narrowest bin of any run is inside the bin of its own
// run whatever that run is: it is zero and lengthens the run, so the walk visits only the others,
// in zig-zag order, and the run before each one is the distance from the previous one visited.
inline void WalkOutsideTheNarrowestBin(const QuantizerRecord& record, const std::int16_t* coefficients,
                                       const std::int16_t* magnitudes, std::uint64_t outside,
                                       std::int16_t* quantized, std::uint16_t* zeroCounts) {
  // The DC is not an AC coefficient, and counts no zeros.
  if ((outside & 1) == 0) --zeroCounts[0];
  outside &= ~std::uint64_t{1};
  std::uint64_t visit = 0;  // by zig-zag position
  for (; outside != 0; outside &= outside - 1) visit |= std::uint64_t{1} << RasterToZigzag[__builtin_ctzll(outside)];
  std::memset(quantized, 0, 64 * sizeof(std::int16_t));
  int run = 0;
  quantized[0] = static_cast<std::int16_t>(QuantizeDc(record, coefficients[0], run));
  int previous = 0;
  for (; visit != 0; visit &= visit - 1) {
    const int j = __builtin_ctzll(visit);
    const int p = ZigzagToRaster[j];
    run += j - previous - 1;
    previous = j;
    const int v = coefficients[p];
    const int bin = record.acZeroBinBase + record.zeroBinIncrease[run];
    // Without branches: whether a value falls in its bin follows the picture, not a pattern.
    const bool inBin = v < bin && v > -bin;
    const std::int16_t magnitude = inBin ? std::int16_t{0} : magnitudes[p];
    quantized[j] = magnitude;
    zeroCounts[p] = static_cast<std::uint16_t>(zeroCounts[p] + (magnitude == 0 ? 1 : 0));
    run = inBin ? run + 1 : 0;
  }
}

}  // namespace
}  // namespace vp6
