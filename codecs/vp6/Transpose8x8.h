#pragma once
// Transpose of an 8x8 block of 16-bit values held in eight SSE2 registers (register i = row i).

#include <emmintrin.h>

namespace vp6 {

// The last step: rows 0..3 and 4..7 of columns c..c+1 (two 16-bit rows of four per register) into
// out[0..3].
inline void JoinQuarters(__m128i upper0, __m128i upper1, __m128i lower0, __m128i lower1, __m128i* out) {
  out[0] = _mm_unpacklo_epi64(upper0, lower0);
  out[1] = _mm_unpackhi_epi64(upper0, lower0);
  out[2] = _mm_unpacklo_epi64(upper1, lower1);
  out[3] = _mm_unpackhi_epi64(upper1, lower1);
}

inline void Transpose8x8(__m128i* r) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  JoinQuarters(b0, b1, b4, b5, r);
  JoinQuarters(b2, b3, b6, b7, r + 4);
}

// Transpose8x8 when lanes 4..7 are zero: r[0..3] take the result, r[4..7] (which would be zero)
// are left as they were.
inline void Transpose8x8LeftHalf(__m128i* r) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a2 = _mm_unpacklo_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a6 = _mm_unpacklo_epi16(r[6], r[7]);
  JoinQuarters(_mm_unpacklo_epi32(a0, a2), _mm_unpackhi_epi32(a0, a2), _mm_unpacklo_epi32(a4, a6),
               _mm_unpackhi_epi32(a4, a6), r);
}

}  // namespace vp6
