#pragma once
// The quantizer choice for a bit target from the (slope, intercept) estimates of the frame size,
// and the frame quantizer with the key and golden offsets.

#include <array>

namespace vp6 {

struct BitEstimate {
  double slope = 0;      // bits per unit of frame error
  double intercept = 0;  // bits
};
using BitEstimateTable = std::array<BitEstimate, 64>;

// Inter frames: (0.00115, 446.0) at index 0, (0.01063, 529.2) at 32 and (0.1338, 210301.8) at 63;
// key frames start at (0.0011, 2288.8). Between the given rows slope and intercept are
// interpolated geometrically; the key table follows the inter table scaled by its first row, so
// both rise with the index.
const BitEstimateTable& InterBitEstimates();
const BitEstimateTable& KeyBitEstimates();

// The estimated bits per macroblock at `index`.
double EstimatedMacroblockBits(const BitEstimate& estimate, double frameError, int macroblocks, double factor);

// The first index whose estimate per macroblock exceeds target / M, or the index before it when
// that one is closer (a tie takes the higher); 0 when index 0 already exceeds it, 63 when none does.
int ChooseQuantizer(const BitEstimateTable& table, double targetBits, double frameError, int macroblocks,
                    double factor);

}  // namespace vp6
