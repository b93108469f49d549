#include "codecs/vp6/HuffmanBitReader.h"

namespace vp6 {
namespace {

std::uint32_t ByteAt(const HuffmanBitReader& r, std::size_t i) {
  return r.next + i < r.size ? r.data[r.next + i] : 0u;
}

void LoadWord(HuffmanBitReader& r) {
  r.word = 0;
  for (std::size_t i = 0; i < 4; ++i) r.word = (r.word << 8) | ByteAt(r, i);
  r.next += 4;
  r.bitsLeft = 32;
}

}  // namespace

void HuffmanBitsStart(HuffmanBitReader& r, const std::uint8_t* data, std::size_t size) {
  r = HuffmanBitReader{};
  r.data = data;
  r.size = data ? size : 0;
  LoadWord(r);
}

std::uint32_t HuffmanBitsRead(HuffmanBitReader& r, int bits) {
  std::uint64_t v = 0;
  if (bits > r.bitsLeft) {
    v = r.bitsLeft ? r.word >> (32 - r.bitsLeft) : 0;
    bits -= r.bitsLeft;
    LoadWord(r);
  }
  const std::uint64_t word = r.word;
  v = (v << bits) | (word >> (32 - bits));
  r.word = static_cast<std::uint32_t>(word << bits);
  r.bitsLeft -= bits;
  return static_cast<std::uint32_t>(v);
}

int HuffmanBitRead(HuffmanBitReader& r) { return static_cast<int>(HuffmanBitsRead(r, 1)); }

std::uint32_t HuffmanBitsPeek(const HuffmanBitReader& r, int bits) {
  // The current word's bits, then the first byte after it.
  const std::uint64_t window = (static_cast<std::uint64_t>(r.bitsLeft ? r.word >> (32 - r.bitsLeft) : 0) << 8) |
                               ByteAt(r, 0);
  return static_cast<std::uint32_t>((window >> (r.bitsLeft + 8 - bits)) & ((1u << bits) - 1));
}

void HuffmanBitsSkip(HuffmanBitReader& r, int bits) { HuffmanBitsRead(r, bits); }

bool HuffmanBitsOverrun(const HuffmanBitReader& r) {
  // Bits consumed past the end: everything loaded beyond it minus what is still unread.
  return r.next > r.size && (r.next - r.size) * 8 > static_cast<std::size_t>(r.bitsLeft);
}

}  // namespace vp6
