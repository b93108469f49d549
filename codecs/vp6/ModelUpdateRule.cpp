/*
 * Prices replacing a model probability against keeping it and writes the choice to the boolean
 * coder, then stores the value in the form the decoder rebuilds, so that both models stay equal.
 */
#include "codecs/vp6/ModelUpdateRule.h"

#include "codecs/vp6/BitCost.h"

namespace vp6 {

std::uint8_t DerivedProbability(std::uint64_t zeros, std::uint64_t total) {
  // The mask clears the low bit, which seven sent bits cannot carry: 3 zeros of 4 give 765 / 4 =
  // 191, then 190.
  const auto p = static_cast<int>(255 * zeros / total) & ~1;
  return static_cast<std::uint8_t>(p < 1 ? 1 : p);
}

int VectorUpdateThreshold(int u) { return Bits(255 - u) - Bits(u) + 6; }
int TokenUpdateThreshold(int u) { return (BitCost(255 - u) >> 8) + 6; }
int RunUpdateThreshold(int u) { return (BitCost(255 - u) >> 8) + 7; }

void WriteProbabilityUpdate(BoolEncoder& coder, std::uint8_t& current, int value, int flagProbability) {
  BoolEncodeBit(coder, 1, flagProbability);
  WriteLiteral(coder, static_cast<std::uint32_t>(value >> 1), 7);
  current = SentProbability(value);
}

bool WriteConditionalUpdate(BoolEncoder& coder, std::uint8_t& current, std::uint8_t candidate, std::uint32_t zeros,
                            std::uint32_t ones, int flagProbability, int threshold) {
  const std::int64_t z = zeros, o = ones;
  const std::int64_t saving = ((z * BitCost(current)) >> 8) - ((z * BitCost(candidate)) >> 8) -
                              ((o * BitCost(255 - candidate)) >> 8) + ((o * BitCost(255 - current)) >> 8);
  // Equality keeps the old value; current changes only through WriteProbabilityUpdate.
  if (saving > threshold) {
    WriteProbabilityUpdate(coder, current, candidate, flagProbability);
    return true;
  }
  BoolEncodeBit(coder, 0, flagProbability);
  return false;
}

}  // namespace vp6
