#pragma once
// 8x8 forward DCT: 64 raster values to 64 raster coefficients (index 8 x v + u).

#include <cstdint>

namespace vp6 {

using ForwardDctFn = void (*)(const std::int16_t* input, std::int16_t* output);

void ForwardDct8_C(const std::int16_t* input, std::int16_t* output);
// Equals the plain member for every block of residuals in -255..255 (every block the coder makes).
void ForwardDct8_SSE2(const std::int16_t* input, std::int16_t* output);
// The MMX and SSE sets share the SSE2 member: on x86-64 it is the same computation.
inline constexpr ForwardDctFn ForwardDct8_MMX = ForwardDct8_SSE2;

// Two blocks at once (input and output 128 values each, block after block), as ForwardDct8_SSE2
// gives them; AVX2 processors only.
using ForwardDct8x2Fn = void (*)(const std::int16_t* input, std::int16_t* output);
void ForwardDct8x2_AVX2(const std::int16_t* input, std::int16_t* output);

}  // namespace vp6
