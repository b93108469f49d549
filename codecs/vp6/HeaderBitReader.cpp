/*
 * Hands out header bits from a 32-bit word kept left-aligned and refilled four bytes at a time.
 */
#include "codecs/vp6/HeaderBitReader.h"

namespace vp6 {
namespace {

std::uint32_t LoadWord(HeaderBitReader& r) {
  std::uint32_t w = 0;
  for (int i = 0; i < 4; ++i, ++r.next) w = (w << 8) | (r.next < r.size ? r.data[r.next] : 0u);
  return w;
}

}  // namespace

void HeaderBitsStart(HeaderBitReader& r, const std::uint8_t* frame, std::size_t size) {
  r = HeaderBitReader{};
  r.data = frame;
  r.size = frame ? size : 0;
  r.word = LoadWord(r);
  r.bitsLeft = 32;
}

std::uint32_t HeaderBitsRead(HeaderBitReader& r, int bits) {
  std::uint64_t v = 0;
  // A read may straddle two words: with 3 bits left and 5 wanted, v first takes those 3, then the
  // next word supplies the other 2.
  if (bits > r.bitsLeft) {
    v = r.bitsLeft ? r.word >> (32 - r.bitsLeft) : 0;
    bits -= r.bitsLeft;
    r.word = LoadWord(r);
    r.bitsLeft = 32;
  }
  const std::uint64_t word = r.word;
  v = (v << bits) | (word >> (32 - bits));
  r.word = static_cast<std::uint32_t>(word << bits);
  r.bitsLeft -= bits;
  return static_cast<std::uint32_t>(v);
}

}  // namespace vp6
