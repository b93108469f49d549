#pragma once
// Edge filter inside the 12x12 reference area of a motion-compensated block: smooths the 8-pixel
// grid edges of the reference frame that cross the area. Part of the bitstream semantics, so every
// member gives exactly the plain member's bytes.

#include <array>
#include <cstdint>

namespace vp6 {

// Edge limit by quantizer index 0..63.
extern const std::array<std::int32_t, 64> LoopFilterLimits;
// Four 16-bit copies of each limit, read by the SIMD members; filled by BuildLoopFilterLimitQuads.
extern std::int16_t LoopFilterLimitQuads[64][4];
void BuildLoopFilterLimitQuads();

// Cols: p is the first pixel right of a vertical edge in the top row; 12 rows are filtered.
// Rows: p is the first pixel below a horizontal edge in the left column; 12 columns are filtered.
using PredictionEdgeFilterFn = void (*)(int quantizerIndex, std::uint8_t* p, int stride);

void PredictionEdgeFilterCols_C(int quantizerIndex, std::uint8_t* p, int stride);
void PredictionEdgeFilterCols_MMX(int quantizerIndex, std::uint8_t* p, int stride);
void PredictionEdgeFilterRows_C(int quantizerIndex, std::uint8_t* p, int stride);
void PredictionEdgeFilterRows_MMX(int quantizerIndex, std::uint8_t* p, int stride);

// Called after a stretch of SIMD kernels, before floating-point work.
using EndSimdSectionFn = void (*)();
void EndSimdSection_C();
void EndSimdSection_MMX();  // clears the MMX register state

}  // namespace vp6
