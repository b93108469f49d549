#pragma once
// Residual of an 8x8 source block: exact 16-bit differences, 8 per row.

#include <cstdint>

namespace vp6 {

// Strides are signed: a negative stride walks the picture upward.
using SubtractReferenceFn = void (*)(const std::uint8_t* source, const std::uint8_t* reference,
                                     std::int16_t* residual, int sourceStride, int referenceStride);
using SubtractIntraBiasFn = void (*)(const std::uint8_t* source, std::int16_t* residual, int sourceStride);
using SubtractPredictionFn = void (*)(const std::uint8_t* source, const std::int16_t* prediction,
                                      std::int16_t* residual, int sourceStride);

void SubtractReference_C(const std::uint8_t* source, const std::uint8_t* reference, std::int16_t* residual,
                         int sourceStride, int referenceStride);
void SubtractReference_MMX(const std::uint8_t* source, const std::uint8_t* reference, std::int16_t* residual,
                           int sourceStride, int referenceStride);
void SubtractReference_SSE2(const std::uint8_t* source, const std::uint8_t* reference, std::int16_t* residual,
                            int sourceStride, int referenceStride);

// Source minus 128.
void SubtractIntraBias_C(const std::uint8_t* source, std::int16_t* residual, int sourceStride);
void SubtractIntraBias_MMX(const std::uint8_t* source, std::int16_t* residual, int sourceStride);
void SubtractIntraBias_SSE2(const std::uint8_t* source, std::int16_t* residual, int sourceStride);

// Source minus a 16-bit prediction block (8 values a row); one SIMD member for every set.
void SubtractPrediction_C(const std::uint8_t* source, const std::int16_t* prediction, std::int16_t* residual,
                          int sourceStride);
void SubtractPrediction_MMX(const std::uint8_t* source, const std::int16_t* prediction, std::int16_t* residual,
                            int sourceStride);

}  // namespace vp6
