#pragma once
// Reconstruction of coded 8x8 blocks into the frame (every result clamped to 0..255), and the
// 16-bit prediction block helpers around it.

#include <cstdint>

namespace vp6 {

// No-vector modes: destination = clamp(reference + residual); reference and destination share the stride.
using ReconstructAddFn = void (*)(std::uint8_t* destination, const std::uint8_t* reference,
                                  const std::int16_t* residual, int stride);
// Intra: destination = clamp(residual + 128).
using ReconstructIntraFn = void (*)(std::uint8_t* destination, const std::int16_t* residual, int stride);
// destination = clamp(prediction + residual), both 8 values a row.
using AddBlock8x8Fn = void (*)(std::uint8_t* destination, const std::int16_t* prediction,
                               const std::int16_t* residual, int stride);
// Widens a full-pel 8x8 block to 16 bits, 8 values a row.
using CopyBlockToShortsFn = void (*)(const std::uint8_t* source, std::int16_t* block, int stride);

void ReconstructAdd_C(std::uint8_t* destination, const std::uint8_t* reference, const std::int16_t* residual,
                      int stride);
void ReconstructAdd_MMX(std::uint8_t* destination, const std::uint8_t* reference, const std::int16_t* residual,
                        int stride);
void ReconstructIntra_C(std::uint8_t* destination, const std::int16_t* residual, int stride);
void ReconstructIntra_MMX(std::uint8_t* destination, const std::int16_t* residual, int stride);
void AddBlock8x8_C(std::uint8_t* destination, const std::int16_t* prediction, const std::int16_t* residual,
                   int stride);
void AddBlock8x8_SSE2(std::uint8_t* destination, const std::int16_t* prediction, const std::int16_t* residual,
                      int stride);
void CopyBlockToShorts_C(const std::uint8_t* source, std::int16_t* block, int stride);
void CopyBlockToShorts_MMX(const std::uint8_t* source, std::int16_t* block, int stride);

}  // namespace vp6
