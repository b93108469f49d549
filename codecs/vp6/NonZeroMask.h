#pragma once
// Where a block of quantised values is not zero, as one bit per value: the tokeniser visits only
// those positions.

#include <cstdint>

namespace vp6 {

// Bit j set where quantized[j] (64 values) is not zero.
using NonZeroMaskFn = std::uint64_t (*)(const std::int16_t* quantized);
std::uint64_t NonZeroMask_C(const std::int16_t* quantized);
std::uint64_t NonZeroMask_SSE2(const std::int16_t* quantized);

}  // namespace vp6
