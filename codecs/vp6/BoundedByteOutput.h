#pragma once
// Appending a byte to a fixed buffer: bytes past the capacity are counted but dropped.

#include <cstddef>
#include <cstdint>

namespace vp6 {

inline void EmitBounded(std::uint8_t* buffer, std::size_t capacity, std::size_t& position, bool& overflow,
                        std::uint8_t byte) {
  if (position < capacity)
    buffer[position] = byte;
  else
    overflow = true;
  ++position;
}

}  // namespace vp6
