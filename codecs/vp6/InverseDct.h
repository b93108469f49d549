#pragma once
// Dequantising 8x8 inverse DCTs, chosen per block by its coefficient count.
//
// Every member: (64 quantised coefficients, 64 dequantisation factors, 64 raster residuals out).
// Encoder members take the coefficients in zig-zag order. Decoder members take them where the
// processor set's order table stores them: ZigzagToRaster for the plain members,
// CoefficientOrderMmx for the MMX members, CoefficientOrderTransposed for the SSE2 members.
// For blocks whose dequantised values and intermediate sums stay within 16 bits (every block of
// a conforming stream) the members of one table give identical residuals.

#include <cstdint>

namespace vp6 {

using IdctFn = void (*)(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);

// Full (counts 11-64), short (2-10: only the first ten zig-zag positions non-zero), DC-only (0-1).
void EncoderIdctFull_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void EncoderIdct10_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void EncoderIdctDc_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void DecoderIdctFull_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void DecoderIdct10_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void DecoderIdctDc_C(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);

// The SIMD members read the constant area; BuildIdctConstants_MMX must have run first.
void BuildIdctConstants_MMX();
void EncoderIdctFull_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void EncoderIdct10_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void IdctDc_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void DecoderIdctFull_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void DecoderIdct10_MMX(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void DecoderIdctFull_SSE2(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
void DecoderIdct10_SSE2(const std::int16_t* coefficients, const std::int16_t* factors, std::int16_t* output);
// The DC-only computation does not depend on the storage order.
inline constexpr IdctFn DecoderIdctDc_SSE2 = IdctDc_MMX;

// (DC coefficient x DC factor + 15) >> 5 with the product kept in 16 bits, as the decoder and every
// SIMD member form it.
inline std::int16_t DcOnlyResidual16(std::int16_t coefficient, std::int16_t factor) {
  const auto product = static_cast<std::int16_t>(coefficient * factor);
  return static_cast<std::int16_t>((product + 15) >> 5);
}

}  // namespace vp6
