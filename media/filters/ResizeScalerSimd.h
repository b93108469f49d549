#pragma once
// The SIMD run of a plane scaler (AVX2 where the processor has it, else SSE2): the same integer
// sums as the plain run, so the same bytes, computed a row at a time. For each output row the
// first pass filters whole rows (vertical first: the source rows under the taps; horizontal first:
// the source rows it needs, kept in a ring of rows) and the second filters that into the output
// row. Edge replication is a padded line, so every tap reads a sample of its own.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "media/filters/ResizeScaler.h"

namespace ryxds {

// Output sample i of a 16.16 step: the source sample its taps centre on and its phase.
struct SamplePosition {
  int index;
  int phase;
};
inline SamplePosition SamplePositionOf(int output, std::int64_t step) {
  const std::int64_t position = output * step + 128;
  return {static_cast<int>(position >> 16), static_cast<int>((position >> 8) & 255)};
}

// Block t of `threads` contiguous equal blocks of `count` output rows (or columns): [first, end).
inline std::pair<int, int> OutputBlock(int count, int t, int threads) {
  return {static_cast<int>(std::int64_t{count} * t / threads),
          static_cast<int>(std::int64_t{count} * (t + 1) / threads)};
}

// More vertical taps than this (downscaling past 32:1) leave a scaler to the plain run.
inline constexpr int kMaxSimdTaps = 64;

struct ScalerSimdTables {
  bool avx2 = false;         // the 256-bit kernels (else SSE2)
  int horizontalStride = 0;  // weights per output column: the taps rounded up to 4 or to a multiple of 8
  int pad = 0;               // replicated samples before and after a padded line
  // Per output column, rounded up to 8 columns: its first tap in the padded line, and its
  // weights, zero past the taps.
  std::vector<std::int32_t> columnOffsets;
  std::vector<std::int16_t> horizontal;
  std::vector<std::int16_t> vertical;                          // per phase, the vertical taps' weights
  std::vector<std::uint8_t> scratch[ResizeScaler::kContexts];  // a padded line, then the ring of rows
};

// Null when a weight does not fit 16 bits or there are too many taps (the plain run serves then),
// or when memory runs out.
std::unique_ptr<ScalerSimdTables> BuildScalerSimdTables(const ScalerContext& shape);

// Block t of the output rows in `threads` contiguous blocks, with context t's scratch.
void RunScalerSimdBlock(const ScalerContext& shape, ScalerSimdTables& tables, const std::uint8_t* source,
                        std::uint8_t* destination, int sourceStride, int destinationStride, int t, int threads);

}  // namespace ryxds
