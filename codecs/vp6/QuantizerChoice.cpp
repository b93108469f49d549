/*
 * Predicts a frame's bits per macroblock at each index as a straight line in the frame error, then
 * picks the index whose prediction lies nearest the target. The tables are built on first use, the
 * key table from the inter one. ChooseQuantizer stops at the first estimate over the target, which
 * relies on estimates rising with the index.
 */
#include "codecs/vp6/QuantizerChoice.h"

#include <cmath>

namespace vp6 {
namespace {

// Geometric interpolation between the given rows.
double Between(double first, double last, int index, int firstIndex, int lastIndex) {
  // Halfway, at index 16 between rows 0 and 32, t is 0.5 and the slope is the geometric mean of
  // 0.00115 and 0.01063, about 0.0035. Neither end may be zero.
  const double t = static_cast<double>(index - firstIndex) / (lastIndex - firstIndex);
  return first * std::pow(last / first, t);
}

BitEstimateTable BuildInterTable() {
  const BitEstimate low{0.00115, 446.0}, middle{0.01063, 529.2}, high{0.1338, 210301.8};
  BitEstimateTable table;
  for (int i = 0; i < 64; ++i) {
    const BitEstimate& a = i <= 32 ? low : middle;
    const BitEstimate& b = i <= 32 ? middle : high;
    // Index 32 closes the first segment with t = 1, so it reproduces the middle row; the second
    // segment takes over at 33.
    const int from = i <= 32 ? 0 : 32, to = i <= 32 ? 32 : 63;
    table[i] = {Between(a.slope, b.slope, i, from, to), Between(a.intercept, b.intercept, i, from, to)};
  }
  return table;
}

BitEstimateTable BuildKeyTable() {
  const BitEstimateTable& inter = InterBitEstimates();
  // The factors are about 0.957 for the slope and 5.13 for the intercept.
  const double slopeScale = 0.0011 / inter[0].slope, interceptScale = 2288.8 / inter[0].intercept;
  BitEstimateTable table;
  for (int i = 0; i < 64; ++i) table[i] = {inter[i].slope * slopeScale, inter[i].intercept * interceptScale};
  return table;
}

}  // namespace

const BitEstimateTable& InterBitEstimates() {
  static const BitEstimateTable table = BuildInterTable();
  return table;
}

const BitEstimateTable& KeyBitEstimates() {
  static const BitEstimateTable table = BuildKeyTable();
  return table;
}

double EstimatedMacroblockBits(const BitEstimate& estimate, double frameError, int macroblocks, double factor) {
  return (estimate.slope * frameError + estimate.intercept) / (macroblocks > 0 ? macroblocks : 1) * factor;
}

int ChooseQuantizer(const BitEstimateTable& table, double targetBits, double frameError, int macroblocks,
                    double factor) {
  const double perMacroblock = targetBits / (macroblocks > 0 ? macroblocks : 1);
  for (int i = 0; i < 64; ++i) {
    const double estimate = EstimatedMacroblockBits(table[i], frameError, macroblocks, factor);
    if (estimate <= perMacroblock) continue;
    if (i == 0) return 0;
    const double below = EstimatedMacroblockBits(table[i - 1], frameError, macroblocks, factor);
    // With estimates 90 and 108 around a target of 100 the distances are 10 and 8, so i wins
    // although it exceeds the target.
    return perMacroblock - below < estimate - perMacroblock ? i - 1 : i;
  }
  return 63;
}

}  // namespace vp6
