#pragma once
// Plain most-significant-first bits of a VP6 frame's leading header bytes.

#include <cstddef>
#include <cstdint>

namespace vp6 {

struct HeaderBitReader {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes of the frame; past them the reader sees zeros
  std::uint32_t word = 0;
  int bitsLeft = 0;
  std::size_t next = 0;
};

void HeaderBitsStart(HeaderBitReader& reader, const std::uint8_t* frame, std::size_t size);
// n = 1..16.
std::uint32_t HeaderBitsRead(HeaderBitReader& reader, int bits);

}  // namespace vp6
