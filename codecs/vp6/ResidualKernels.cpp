/*
 * Computes what is left of an 8x8 source block once a reference block, the constant 128 or a
 * 16-bit prediction block is taken away. Each member walks eight rows, steps the byte pictures by
 * their strides and packs the result as 64 consecutive shorts, so row r of the residual starts at
 * r * 8. The plain members subtract one value at a time, the others several 16-bit lanes at once.
 * They share no state.
 */
#include "codecs/vp6/ResidualKernels.h"

#include "codecs/vp6/SimdRows.h"

namespace vp6 {
namespace {

// Lanes is the number of pixels per step and must divide 8: with 4 a row takes two steps, with 8
// one. Subtracting in 16 bits keeps the sign, as two bytes differ by -255 to 255.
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
  // Taking off 128 centres the pixels on zero: 0 becomes -128 and 255 becomes 127. Intra
  // reconstruction adds the same 128 back, so the two constants must stay equal.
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

// The prediction is already packed eight values a row, so only the source is stepped by a stride.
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
    StoreShorts(residual + row * 8,
                   _mm_sub_epi16(LoadPixels(source + row * sourceStride), LoadShorts(prediction + row * 8)));
}

}  // namespace vp6
