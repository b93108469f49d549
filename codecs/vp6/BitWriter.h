#pragma once
// Raw most-significant-bit-first bit writer: the fixed header bits and the Huffman token partition.

#include <cstddef>
#include <cstdint>

namespace vp6 {

struct BitWriter {
  std::uint8_t* buffer = nullptr;
  std::size_t capacity = 0;
  int freeBits = 32;
  std::uint32_t accumulator = 0;
  std::size_t length = 0;  // bytes emitted
  bool overflow = false;   // bytes past the capacity were dropped
};

void BitWriterStart(BitWriter& writer, std::uint8_t* buffer, std::size_t capacity);
// Appends the n low bits of value (value fits in n bits, n 1..32).
void BitWriterPut(BitWriter& writer, std::uint32_t value, int n);
// Emits the started bytes (the last one padded with zero bits).
void BitWriterFlush(BitWriter& writer);

}  // namespace vp6
