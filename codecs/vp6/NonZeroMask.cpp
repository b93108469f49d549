/*
 * Turns 64 quantised values into a 64-bit mask, in a plain and an SSE2 version with equal results.
 */
#include "codecs/vp6/NonZeroMask.h"

#include <emmintrin.h>

namespace vp6 {

std::uint64_t NonZeroMask_C(const std::int16_t* quantized) {
  std::uint64_t mask = 0;
  for (int j = 0; j < 64; ++j) mask |= static_cast<std::uint64_t>(quantized[j] != 0) << j;
  return mask;
}

std::uint64_t NonZeroMask_SSE2(const std::int16_t* quantized) {
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t mask = 0;
  for (int j = 0; j < 64; j += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quantized + j));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quantized + j + 8));
    // Packing keeps 0 and -1 intact and puts low's eight results first, so the bits follow value
    // order.
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero));
    // The inversion also sets the upper bits; the AND clears them before the shift.
    mask |= static_cast<std::uint64_t>(~_mm_movemask_epi8(zeros) & 0xFFFF) << j;
  }
  return mask;
}

}  // namespace vp6
