/*
 * Builds the table of boolean decision costs once, on the first call, and hands out a pointer to
 * it.
 */
#include "codecs/vp6/BitCost.h"

#include <array>
#include <cmath>

namespace vp6 {
namespace {

struct CostTable {
  std::array<std::uint16_t, 256> cost{};

  CostTable() {
    // Probability 0 would make the logarithm infinite, so it takes the cost of probability 1.
    cost[0] = 2047;
    for (int p = 1; p < 255; ++p)
      cost[p] = static_cast<std::uint16_t>(std::lround(256.0 * std::log2(255.0 / p)));
    // The formula gives 0 here; 1 keeps every decision from being free.
    cost[255] = 1;
  }
};

}  // namespace

const std::uint16_t* BitCostTable() {
  static const CostTable table;
  return table.cost.data();
}

}  // namespace vp6
