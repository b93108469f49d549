#pragma once
// Picture-format keys of the colour converters: a FourCC read as a little-endian number, or an RGB kind.

#include <cstdint>

namespace ryxds {

using ColorFormatCode = std::uint32_t;

inline constexpr ColorFormatCode kColorYV12 = 0x32315659;  // Y, V, U planes
inline constexpr ColorFormatCode kColorI420 = 0x30323449;  // Y, U, V planes (IYUV maps here)
inline constexpr ColorFormatCode kColorUYVY = 0x59565955;  // U Y0 V Y1
inline constexpr ColorFormatCode kColorYUY2 = 0x32595559;  // Y0 U Y1 V
inline constexpr ColorFormatCode kColorYVYU = 0x55595659;  // Y0 V Y1 U
inline constexpr ColorFormatCode kColorRGB555 = 0x555;
inline constexpr ColorFormatCode kColorRGB565 = 0x565;
inline constexpr ColorFormatCode kColorRGB24 = 0x888;  // B G R
inline constexpr ColorFormatCode kColorRGB32 = 0x8888;  // B G R x

// Size class: 1 planar 4:2:0, 2 two bytes per pixel, 3 RGB24, 4 RGB32, -1 any other code.
int ColorFormatFamily(ColorFormatCode code);

}  // namespace ryxds
