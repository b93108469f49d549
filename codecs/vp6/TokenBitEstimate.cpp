/*
 * Turns the token and run-length counts of a stream into cost tables and an estimated total size
 * in bits. Each group of counts is scaled to 8-bit probabilities, which index a bit cost table;
 * the costs go into the stream, and the group totals are added up.
 */
#include "codecs/vp6/TokenBitEstimate.h"

#include <algorithm>

#include "codecs/vp6/BitCost.h"

namespace vp6 {
namespace {

// Extra bits of each token: ZERO, ONE..FOUR, categories 1-6, end of block.
constexpr int kExtraBits[kTokenCount] = {0, 1, 1, 1, 1, 2, 3, 4, 5, 6, 12, 0};
constexpr int kNoCountsCost = 256;
constexpr int kNoRunsCost = 192;

std::int64_t EstimateTokenGroup(const std::uint32_t* counts, int* cost) {
  std::uint64_t total = 0;
  for (int t = 0; t < kTokenCount; ++t) total += counts[t];
  // Without counts there is no probability to derive and the division below would be by zero, so
  // every token gets one flat cost.
  if (total == 0) {
    std::fill(cost, cost + kTokenCount, kNoCountsCost);
    return 0;
  }
  const std::uint16_t* bitCost = BitCostTable();
  std::int64_t bits = 0;
  for (int t = 0; t < kTokenCount; ++t) {
    // 30 of 100 counts give 7650 / 100 = 76. The limits keep an unseen token at 1 and a token that
    // holds all counts at 254.
    const int p = static_cast<int>(std::clamp<std::uint64_t>(counts[t] * 255ull / total, 1, 254));
    cost[t] = std::max(1, bitCost[p] / 4);
    // Table values count 256ths of a bit here. Extra bits enter the total but not cost[t].
    bits += static_cast<std::int64_t>(counts[t]) * bitCost[p] / 256 + static_cast<std::int64_t>(counts[t]) * kExtraBits[t];
  }
  return bits;
}

std::int64_t EstimateRunSet(const std::uint32_t* counts, int* cost) {
  std::uint64_t total = 0;
  for (int k = 0; k < 64; ++k) total += counts[k];
  if (total == 0) {
    cost[63] = kNoRunsCost;
    return 0;
  }
  const std::uint16_t* bitCost = BitCostTable();
  std::int64_t bits = 0;
  for (int k = 0; k < 64; ++k) {
    // Unlike the token groups, p is not limited here and spans 0 to 255.
    const int p = static_cast<int>(counts[k] * 255ull / total);
    cost[k] = std::max(1, bitCost[p] / 4);
    bits += static_cast<std::int64_t>(counts[k]) * bitCost[p] / 256;
  }
  return bits;
}

}  // namespace

int EstimateTokenBits(StreamState& stream) {
  const TokenStatistics& stats = stream.bitstream.tokenStatistics;
  std::int64_t bits = 0;
  for (int plane = 0; plane < kPlaneTypes; ++plane) {
    bits += EstimateTokenGroup(stats.dc[plane], stream.dcCost[plane]);
    for (int band = 0; band < kCoefficientBands; ++band)
      for (int context = 0; context < kTokenContexts; ++context)
        bits += EstimateTokenGroup(stats.ac[plane][context][band], stream.acCost[plane][context][band]);
  }
  for (int set = 0; set < 2; ++set) bits += EstimateRunSet(stats.runLengths[set], stream.runCost[set]);
  // The sum is kept in 64 bits and capped, so a huge estimate cannot wrap to a negative int.
  return static_cast<int>(std::min<std::int64_t>(bits, 0x7FFFFFFF));
}

}  // namespace vp6
