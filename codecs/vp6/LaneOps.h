#pragma once
// The 16-bit lane operations of the transforms, for 128-bit registers (one block) and, in files
// built for AVX2, 256-bit registers (two blocks, one per half: every operation here stays within
// its half). Internal to each file that includes it, so that a file built for AVX2 never lends
// its copies to the others.

#include <immintrin.h>

namespace vp6 {
namespace {  // NOLINT: internal linkage on purpose (see above)

inline __m128i Add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i Sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i MulHi16(__m128i a, __m128i b) { return _mm_mulhi_epi16(a, b); }
inline __m128i MulLo16(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
inline __m128i ShiftRight16(__m128i a, int bits) { return _mm_srai_epi16(a, bits); }
inline __m128i IsZero16(__m128i a) { return _mm_cmpeq_epi16(a, _mm_setzero_si128()); }
inline __m128i IsNegative16(__m128i a) { return _mm_cmplt_epi16(a, _mm_setzero_si128()); }
inline __m128i AndNot(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
inline __m128i Zero(__m128i) { return _mm_setzero_si128(); }
inline __m128i Broadcast16(__m128i, short v) { return _mm_set1_epi16(v); }
inline __m128i UnpackLo16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
inline __m128i UnpackHi16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
inline __m128i UnpackLo32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
inline __m128i UnpackHi32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
inline __m128i UnpackLo64(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
inline __m128i UnpackHi64(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }

#ifdef __AVX2__
inline __m256i Add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i Sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
inline __m256i MulHi16(__m256i a, __m256i b) { return _mm256_mulhi_epi16(a, b); }
inline __m256i MulLo16(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
inline __m256i ShiftRight16(__m256i a, int bits) { return _mm256_srai_epi16(a, bits); }
inline __m256i IsZero16(__m256i a) { return _mm256_cmpeq_epi16(a, _mm256_setzero_si256()); }
inline __m256i IsNegative16(__m256i a) { return _mm256_cmpgt_epi16(_mm256_setzero_si256(), a); }
inline __m256i AndNot(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
inline __m256i Zero(__m256i) { return _mm256_setzero_si256(); }
inline __m256i Broadcast16(__m256i, short v) { return _mm256_set1_epi16(v); }
inline __m256i UnpackLo16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
inline __m256i UnpackHi16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
inline __m256i UnpackLo32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
inline __m256i UnpackHi32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
inline __m256i UnpackLo64(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
inline __m256i UnpackHi64(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
#endif

}  // namespace
}  // namespace vp6
