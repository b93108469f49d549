#pragma once
// Lookup tables every pixel kernel may read. Built once on first use; read-only afterwards.

#include <cstdint>

namespace vp6 {

// Clamp to a byte: valid for indices -256..511.
const std::uint8_t* ClampTable();
// |v| and v * v: valid for indices -255..255.
const std::int32_t* AbsTable();
const std::int32_t* SquareTable();

}  // namespace vp6
