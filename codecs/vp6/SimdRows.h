#pragma once
// Loads and stores of one step of an 8x8 block row for the SSE2 kernels: Lanes values, 4 (the
// MMX width) or 8.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace vp6 {

// Bytes widened to 16-bit lanes.
template <int Lanes = 8>
__m128i LoadPixels(const std::uint8_t* p) {
  if constexpr (Lanes == 8) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  } else {
    std::int32_t word;
    std::memcpy(&word, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
  }
}

template <int Lanes = 8>
__m128i LoadShorts(const std::int16_t* p) {
  if constexpr (Lanes == 8)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  else
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int Lanes = 8>
void StoreShorts(std::int16_t* p, __m128i v) {
  if constexpr (Lanes == 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Lanes 16-bit lanes saturated to bytes.
template <int Lanes = 8>
void StorePixels(std::uint8_t* p, __m128i shorts) {
  const __m128i bytes = _mm_packus_epi16(shorts, shorts);
  if constexpr (Lanes == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
  } else {
    const std::int32_t word = _mm_cvtsi128_si32(bytes);
    std::memcpy(p, &word, 4);
  }
}

}  // namespace vp6
