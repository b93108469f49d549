/*
 * Sets up a partition for reading and holds the slower paths around the inline decision code: the
 * byte-wise refill near the partition's end, multi-bit literals and the end test.
 */
#include "codecs/vp6/BoolDecoder.h"

namespace vp6 {

namespace bool_decoder_detail {

std::uint64_t PartitionTail(const BoolDecoder& d, std::size_t offset) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < kFillBytes; ++i) {
    const std::size_t at = offset + static_cast<std::size_t>(i);
    bytes = (bytes << 8) | (at < d.size ? d.data[at] : 0u);
  }
  return bytes;
}

}  // namespace bool_decoder_detail

void BoolDecoderStart(BoolDecoder& d, const std::uint8_t* data, std::size_t size) {
  d = BoolDecoder{};
  d.data = data;
  // Null data counts as an empty partition, so the refill never dereferences it.
  d.size = data ? size : 0;
  bool_decoder_detail::Fill(d);
}

int BoolDecoderReadLooped(BoolDecoder& d, int probability) { return BoolDecoderRead(d, probability); }

std::uint32_t BoolDecoderReadLiteral(BoolDecoder& d, int bits) {
  std::uint32_t v = 0;
  while (bits-- > 0) v = (v << 1) | static_cast<std::uint32_t>(BoolDecoderReadHalf(d));
  return v;
}

// The bits shifted out of the top so far: those loaded less those still held.
bool BoolDecoderOverrun(const BoolDecoder& d) {
  // With size 1, the first fill leaves position 7 and count 48: 56 - 56 = 0. Eight shifts later it
  // is 56 - 48 = 8, an overrun.
  return 8 * d.position - static_cast<std::size_t>(d.count + 8) >= 8 * d.size;
}

}  // namespace vp6
