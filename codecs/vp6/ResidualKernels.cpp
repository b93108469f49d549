#include "codecs/vp6/ResidualKernels.h"

#include <emmintrin.h>

#include <cstring>

namespace vp6 {
namespace {

// Lanes: pixels a step, 4 (MMX width) or 8.
template <int Lanes>
__m128i LoadPixels(const std::uint8_t* p) {
  if constexpr (Lanes == 8) return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  std::int32_t word;
  std::memcpy(&word, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
}

template <int Lanes>
__m128i LoadShorts(const std::int16_t* p) {
  if constexpr (Lanes == 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int Lanes>
void StoreShorts(std::int16_t* p, __m128i v) {
  if constexpr (Lanes == 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

template <int Lanes>
void SubtractReferenceLanes(const std::uint8_t* source, const std::uint8_t* reference, std::int16_t* residual,
                            int sourceStride, int referenceStride) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; col += Lanes)
      StoreShorts<Lanes>(residual + row * 8 + col,
                         _mm_sub_epi16(LoadPixels<Lanes>(source + row * sourceStride + col),
                                       LoadPixels<Lanes>(reference + row * referenceStride + col)));
}

template <int Lanes>
void SubtractIntraBiasLanes(const std::uint8_t* source, std::int16_t* residual, int sourceStride) {
  const __m128i bias = _mm_set1_epi16(128);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; col += Lanes)
      StoreShorts<Lanes>(residual + row * 8 + col,
                         _mm_sub_epi16(LoadPixels<Lanes>(source + row * sourceStride + col), bias));
}

}  // namespace

void SubtractReference_C(const std::uint8_t* source, const std::uint8_t* reference, std::int16_t* residual,
                         int sourceStride, int referenceStride) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      residual[row * 8 + col] =
          static_cast<std::int16_t>(source[row * sourceStride + col] - reference[row * referenceStride + col]);
}

void SubtractReference_MMX(const std::uint8_t* source, const std::uint8_t* reference, std::int16_t* residual,
                           int sourceStride, int referenceStride) {
  SubtractReferenceLanes<4>(source, reference, residual, sourceStride, referenceStride);
}

void SubtractReference_SSE2(const std::uint8_t* source, const std::uint8_t* reference, std::int16_t* residual,
                            int sourceStride, int referenceStride) {
  SubtractReferenceLanes<8>(source, reference, residual, sourceStride, referenceStride);
}

void SubtractIntraBias_C(const std::uint8_t* source, std::int16_t* residual, int sourceStride) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      residual[row * 8 + col] = static_cast<std::int16_t>(source[row * sourceStride + col] - 128);
}

void SubtractIntraBias_MMX(const std::uint8_t* source, std::int16_t* residual, int sourceStride) {
  SubtractIntraBiasLanes<4>(source, residual, sourceStride);
}

void SubtractIntraBias_SSE2(const std::uint8_t* source, std::int16_t* residual, int sourceStride) {
  SubtractIntraBiasLanes<8>(source, residual, sourceStride);
}

void SubtractPrediction_C(const std::uint8_t* source, const std::int16_t* prediction, std::int16_t* residual,
                          int sourceStride) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      residual[row * 8 + col] =
          static_cast<std::int16_t>(source[row * sourceStride + col] - prediction[row * 8 + col]);
}

void SubtractPrediction_MMX(const std::uint8_t* source, const std::int16_t* prediction, std::int16_t* residual,
                            int sourceStride) {
  for (int row = 0; row < 8; ++row)
    StoreShorts<8>(residual + row * 8,
                   _mm_sub_epi16(LoadPixels<8>(source + row * sourceStride), LoadShorts<8>(prediction + row * 8)));
}

}  // namespace vp6
