#pragma once
// Dead-zone block quantiser: 64 raster coefficients to 64 zig-zag quantised values.

#include <cstdint>

#include "codecs/vp6/Quantizer.h"

namespace vp6 {

// zeroCounts: per raster position, 16-bit, accumulated over a frame (the fitted scan order reads
// them). blockIndex 0-3 luma, 4-5 chroma.
using QuantizeBlockFn = void (*)(const QuantizerRecord& record, const std::int16_t* coefficients,
                                 std::int16_t* quantized, int blockIndex, std::uint16_t* zeroCounts);

// The DC rule every member applies to coefficient 0.
int QuantizeDcCoefficient(const QuantizerRecord& record, int v);

void QuantizeBlock_C(const QuantizerRecord& record, const std::int16_t* coefficients,
                     std::int16_t* quantized, int blockIndex, std::uint16_t* zeroCounts);
void QuantizeBlock_MMX(const QuantizerRecord& record, const std::int16_t* coefficients,
                       std::int16_t* quantized, int blockIndex, std::uint16_t* zeroCounts);
void QuantizeBlock_SSE2(const QuantizerRecord& record, const std::int16_t* coefficients,
                        std::int16_t* quantized, int blockIndex, std::uint16_t* zeroCounts);
// AVX2 processors only.
void QuantizeBlock_AVX2(const QuantizerRecord& record, const std::int16_t* coefficients,
                        std::int16_t* quantized, int blockIndex, std::uint16_t* zeroCounts);

}  // namespace vp6
