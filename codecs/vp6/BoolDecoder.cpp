#include "codecs/vp6/BoolDecoder.h"

namespace vp6 {
namespace {

std::uint32_t ByteAt(const BoolDecoder& d, std::size_t offset) { return offset < d.size ? d.data[offset] : 0; }

void Normalise(BoolDecoder& d) {
  while (d.range < 128) {
    d.range <<= 1;
    d.value <<= 1;
    if (--d.count == 0) {
      d.value |= ByteAt(d, d.position);
      ++d.position;
      d.count = 8;
    }
  }
}

int Decide(BoolDecoder& d, std::uint32_t split) {
  int bit = 0;
  if (d.value >= split << 24) {
    bit = 1;
    d.value -= split << 24;
    d.range -= split;
  } else {
    d.range = split;
  }
  Normalise(d);
  return bit;
}

}  // namespace

void BoolDecoderStart(BoolDecoder& d, const std::uint8_t* data, std::size_t size) {
  d = BoolDecoder{};
  d.data = data;
  d.size = data ? size : 0;
  for (std::size_t i = 0; i < 4; ++i) d.value = (d.value << 8) | ByteAt(d, i);
}

int BoolDecoderRead(BoolDecoder& d, int probability) {
  return Decide(d, 1 + (((d.range - 1) * static_cast<std::uint32_t>(probability)) >> 8));
}

int BoolDecoderReadLooped(BoolDecoder& d, int probability) { return BoolDecoderRead(d, probability); }

// split is at most 128, so a 0 that keeps split 128 (ranges 254 and 255) must not shift: one
// unconditional shift would leave range 256 and part from BoolDecoderRead(d, 128).
int BoolDecoderReadHalf(BoolDecoder& d) { return Decide(d, (d.range + 1) >> 1); }

std::uint32_t BoolDecoderReadLiteral(BoolDecoder& d, int bits) {
  std::uint32_t v = 0;
  while (bits-- > 0) v = (v << 1) | static_cast<std::uint32_t>(BoolDecoderReadHalf(d));
  return v;
}

// The window holds the four bytes before position: once all four lie past the partition, every
// further decision comes from padding.
bool BoolDecoderOverrun(const BoolDecoder& d) { return d.position >= d.size + 4; }

}  // namespace vp6
