#pragma once
// Products by the 16.16 cosine constants shared by the forward and inverse transforms.

#include <cstdint>

namespace vp6 {

// cos(k pi / 16) x 65536, rounded.
inline constexpr int C1 = 64277, C2 = 60547, C3 = 54491, C4 = 46341, C5 = 36410, C6 = 25080, C7 = 12785;

// The 32-bit product as the transforms form it (wrapping, as 32-bit registers do).
inline std::int32_t Product32(std::int32_t c, std::int32_t x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) * static_cast<std::uint32_t>(x));
}

}  // namespace vp6
