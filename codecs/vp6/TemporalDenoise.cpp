/*
 * Smooths each byte over time with a ring of its recent values. The current value replaces the
 * oldest slot first, then all slots are averaged with weights that fall with their squared
 * difference, and a reciprocal table replaces the division.
 */
#include "codecs/vp6/TemporalDenoise.h"

namespace vp6 {

void FillDenoiseReciprocals(std::int32_t (&table)[kDenoiseReciprocals]) {
  table[0] = 0;
  // Entry 0 is never a real divisor: the current value alone weighs 16, and seven slots weigh at
  // most 112.
  for (int i = 1; i < kDenoiseReciprocals - 1; ++i) table[i] = 65536 / i;
  table[kDenoiseReciprocals - 1] = 0;
}

void TemporalDenoiseSpan(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination,
                         std::size_t size, int strength) {
  const int shift = DenoiseShift(strength);
  const unsigned slot = view.frameCounter % kDenoiseHistory;
  for (std::size_t k = 0; k < size; ++k) {
    std::uint8_t* history = view.history + k * kDenoiseHistory;
    const int x = source[k];
    // The first picture fills all slots, so later means do not mix in stale values.
    if (view.frameCounter == 0) {
      for (int j = 0; j < kDenoiseHistory; ++j) history[j] = static_cast<std::uint8_t>(x);
      destination[k] = static_cast<std::uint8_t>(x);
      continue;
    }
    history[slot] = static_cast<std::uint8_t>(x);
    unsigned sum = 0;
    unsigned weights = 0;
    for (int j = 0; j < kDenoiseHistory; ++j) {
      const int h = history[j];
      const int d = ((x - h) * (x - h)) >> shift;
      // Example with strength 2, x = 104 and six slots of 100: d = 16 >> 2 = 4 and w = 4, so the
      // weights total 6 * 4 + 16 = 40 and the sum is 4064. Then 1638 * (4064 + 20) >> 16 gives
      // 102.
      const unsigned w = d < 6 ? static_cast<unsigned>(16 - 3 * d) : 0;
      sum += w * static_cast<unsigned>(h);
      weights += w;
    }
    const unsigned reciprocal = static_cast<unsigned>(view.reciprocals[weights]);
    destination[k] = static_cast<std::uint8_t>((reciprocal * (sum + weights / 2)) >> 16);
  }
}

void TemporalDenoiseRows_C(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination,
                           std::size_t size, int strength) {
  TemporalDenoiseSpan(view, source, destination, size, strength);
}

}  // namespace vp6
