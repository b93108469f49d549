#pragma once
// Row walking shared by the plain and SIMD members of the colour converters.

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#define LV_COLOR_SIMD 1  // the SIMD ("MMX") members exist, written with SSE2
#endif

namespace ryxds::colorrows {

// The row i steps of size distance away from first, in the direction the caller chose.
inline const std::uint8_t* RowAt(const std::uint8_t* first, int distance, int i) {
  return first - static_cast<std::ptrdiff_t>(distance) * i;
}

// Source chroma row of output row i: the plain members step after rows 1, 3, 5 ..., the SIMD members
// after row i when height - i is odd (the same for even heights).
inline int PlainChromaRow(int i) {
  return i / 2;
}
inline int SimdChromaRow(int i, int height) {
  return (i + (height & 1)) / 2;
}

// Ordered dither of the 16-bit RGB outputs: [row mod 4][pixel index mod 4].
inline constexpr std::uint8_t kDither[4][4] = {{0, 6, 1, 7}, {4, 2, 5, 3}, {1, 7, 0, 6}, {5, 3, 4, 2}};

// Byte positions within one pixel pair of a packed 4:2:2 format.
struct PackedLayout {
  int y0, y1, u, v;
};
inline constexpr PackedLayout kUyvyLayout{1, 3, 0, 2};
inline constexpr PackedLayout kYuy2Layout{0, 2, 1, 3};
inline constexpr PackedLayout kYvyuLayout{0, 2, 3, 1};

}  // namespace ryxds::colorrows
