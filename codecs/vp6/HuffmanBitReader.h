#pragma once
// Most-significant-first bits of the Huffman token partition, from a 64-bit window that takes up
// to seven bytes at a time.

#include <cstddef>
#include <cstdint>

namespace vp6 {

struct HuffmanBitReader {
  std::uint64_t window = 0;  // the next bits, most significant first
  int bits = 0;              // bits of window that hold stream bits
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes of the partition; past them the reader sees zeros
  std::size_t next = 0;  // offset of the next byte to take into the window
};

namespace huffman_reader_detail {

// Takes bytes one at a time, zeros past the partition, until more than 56 bits are held.
void FillTail(HuffmanBitReader& reader);

// More than 56 bits held afterwards.
[[gnu::always_inline]] inline void Fill(HuffmanBitReader& r) {
  if (r.next + 8 > r.size) return FillTail(r);
  std::uint64_t word;
  __builtin_memcpy(&word, r.data + r.next, 8);
  r.window |= __builtin_bswap64(word) >> r.bits;
  const int taken = (63 - r.bits) >> 3;
  r.next += static_cast<std::size_t>(taken);
  r.bits += 8 * taken;
}

}  // namespace huffman_reader_detail

void HuffmanBitsStart(HuffmanBitReader& reader, const std::uint8_t* data, std::size_t size);
// n = 0..32.
[[gnu::always_inline]] inline std::uint32_t HuffmanBitsRead(HuffmanBitReader& r, int n) {
  if (r.bits < n) huffman_reader_detail::Fill(r);
  // Two shifts, so that n = 0 gives 0 without a shift by the full width.
  const auto v = static_cast<std::uint32_t>((r.window >> 1) >> (63 - n));
  r.window <<= n;
  r.bits -= n;
  return v;
}
[[gnu::always_inline]] inline int HuffmanBitRead(HuffmanBitReader& r) { return static_cast<int>(HuffmanBitsRead(r, 1)); }
// The next n bits (n = 1..32) without consuming them.
[[gnu::always_inline]] inline std::uint32_t HuffmanBitsPeek(HuffmanBitReader& r, int n) {
  if (r.bits < n) huffman_reader_detail::Fill(r);
  return static_cast<std::uint32_t>(r.window >> (64 - n));
}
[[gnu::always_inline]] inline void HuffmanBitsSkip(HuffmanBitReader& r, int n) { HuffmanBitsRead(r, n); }
// True once bits past the partition have been consumed.
bool HuffmanBitsOverrun(const HuffmanBitReader& reader);

}  // namespace vp6
