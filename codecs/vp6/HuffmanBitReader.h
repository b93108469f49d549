#pragma once
// Most-significant-first bits of the Huffman token partition, loaded four bytes at a time.

#include <cstddef>
#include <cstdint>

namespace vp6 {

struct HuffmanBitReader {
  int bitsLeft = 0;
  std::uint32_t word = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes of the partition; past them the reader sees zeros
  std::size_t next = 0;  // offset of the next four bytes
};

void HuffmanBitsStart(HuffmanBitReader& reader, const std::uint8_t* data, std::size_t size);
// n = 1..32.
std::uint32_t HuffmanBitsRead(HuffmanBitReader& reader, int bits);
int HuffmanBitRead(HuffmanBitReader& reader);
// The next n bits (n at most 8) without consuming them.
std::uint32_t HuffmanBitsPeek(const HuffmanBitReader& reader, int bits);
void HuffmanBitsSkip(HuffmanBitReader& reader, int bits);
// True once bits past the partition have been consumed.
bool HuffmanBitsOverrun(const HuffmanBitReader& reader);

}  // namespace vp6
