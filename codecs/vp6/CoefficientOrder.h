#pragma once
// Where each zig-zag position of an 8x8 block is stored, by processor set.

#include <array>
#include <cstdint>

namespace vp6 {

using CoefficientOrder = std::array<std::uint8_t, 64>;

// Zig-zag position to raster index (row * 8 + column): the plain members' order.
inline constexpr CoefficientOrder ZigzagToRaster = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// MMX decoder members: every 4x4 quadrant of the raster block transposed in place.
inline constexpr CoefficientOrder CoefficientOrderMmx = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  32, 11, 18, 25, 4,  12, 5,  26, 19, 40, 33, 34,
    41, 48, 27, 6,  13, 20, 28, 21, 14, 7,  56, 49, 42, 35, 43, 50, 57, 36, 15, 22, 29, 30,
    23, 44, 37, 58, 51, 59, 38, 45, 52, 31, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

// SSE2 decoder members: the raster block transposed (column * 8 + row).
inline constexpr CoefficientOrder CoefficientOrderTransposed = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

}  // namespace vp6
