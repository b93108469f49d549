#pragma once
// The boolean decoder of a VP6 partition: the reading side of BoolEncoder.

#include <cstddef>
#include <cstdint>

namespace vp6 {

struct BoolDecoder {
  std::uint32_t spare = 0;
  std::uint32_t range = 255;
  std::uint32_t value = 0;
  std::uint32_t count = 8;
  std::uint32_t position = 4;
  const std::uint8_t* data = nullptr;
  // Bytes that belong to the partition; past them the decoder reads zeros.
  std::size_t size = 0;
};

void BoolDecoderStart(BoolDecoder& decoder, const std::uint8_t* data, std::size_t size);

namespace bool_decoder_detail {

inline std::uint32_t ByteAt(const BoolDecoder& d, std::size_t offset) { return offset < d.size ? d.data[offset] : 0; }

// Doubles range (and shifts value) until range reaches 128, a byte entering value each time count
// runs out: all the doublings at once, which a decision needs at most 7 of.
inline void Normalise(BoolDecoder& d) {
  const std::uint32_t shift = static_cast<std::uint32_t>(__builtin_clz(d.range)) - 24;
  if (shift == 0) return;
  d.range <<= shift;
  if (shift < d.count) {
    d.value <<= shift;
    d.count -= shift;
    return;
  }
  const std::uint32_t rest = shift - d.count;
  d.value = ((d.value << d.count) | ByteAt(d, d.position)) << rest;
  ++d.position;
  d.count = 8 - rest;
}

inline int Decide(BoolDecoder& d, std::uint32_t split) {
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

}  // namespace bool_decoder_detail

// probability is that of a 0, 1..255.
inline int BoolDecoderRead(BoolDecoder& decoder, int probability) {
  return bool_decoder_detail::Decide(decoder,
                                     1 + (((decoder.range - 1) * static_cast<std::uint32_t>(probability)) >> 8));
}
int BoolDecoderReadLooped(BoolDecoder& decoder, int probability);
// The read at probability 128 with one fixed shift. Split is at most 128, so a 0 that keeps split
// 128 (ranges 254 and 255) must not shift: one unconditional shift would leave range 256 and part
// from BoolDecoderRead(d, 128).
inline int BoolDecoderReadHalf(BoolDecoder& decoder) {
  return bool_decoder_detail::Decide(decoder, (decoder.range + 1) >> 1);
}
// n half-probability reads, most significant bit first.
std::uint32_t BoolDecoderReadLiteral(BoolDecoder& decoder, int bits);
// True once the decoder window holds nothing but bytes past its partition.
bool BoolDecoderOverrun(const BoolDecoder& decoder);

}  // namespace vp6
