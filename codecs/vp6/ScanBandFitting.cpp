/*
 * Ranks zig-zag positions 1 to 63 by how often they are non-zero and deals them, in that order,
 * into 16 bands of fixed sizes.
 */
#include "codecs/vp6/ScanBandFitting.h"

#include <algorithm>

#include "codecs/vp6/CoefficientOrder.h"

namespace vp6 {

void FitScanBands(const std::uint16_t* zeroCounts, int blocks, std::uint8_t* bands) {
  // The last list position of each of the 16 bands.
  constexpr int kBandEnds[16] = {1, 4, 10, 12, 15, 19, 21, 26, 28, 34, 36, 42, 48, 53, 57, 63};
  int order[63];
  int score[64] = {};
  for (int i = 1; i < 64; ++i) {
    order[i - 1] = i;
    const int zeros = std::min<int>(zeroCounts[ZigzagToRaster[i]], blocks);
    score[i] = blocks > 0 ? (blocks - zeros) * 255 / blocks : 0;
  }
  // The sort must be stable: equal scores keep zig-zag order, so with no blocks the result is the
  // plain zig-zag order.
  std::stable_sort(order, order + 63, [&](int a, int b) { return score[a] > score[b]; });
  int band = 0;
  for (int k = 0; k < 63; ++k) {
    if (k + 1 > kBandEnds[band]) ++band;
    bands[order[k]] = static_cast<std::uint8_t>(band);
  }
}

}  // namespace vp6
