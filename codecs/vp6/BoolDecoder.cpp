#include "codecs/vp6/BoolDecoder.h"

namespace vp6 {

using bool_decoder_detail::ByteAt;

void BoolDecoderStart(BoolDecoder& d, const std::uint8_t* data, std::size_t size) {
  d = BoolDecoder{};
  d.data = data;
  d.size = data ? size : 0;
  for (std::size_t i = 0; i < 4; ++i) d.value = (d.value << 8) | ByteAt(d, i);
}

int BoolDecoderReadLooped(BoolDecoder& d, int probability) { return BoolDecoderRead(d, probability); }

std::uint32_t BoolDecoderReadLiteral(BoolDecoder& d, int bits) {
  std::uint32_t v = 0;
  while (bits-- > 0) v = (v << 1) | static_cast<std::uint32_t>(BoolDecoderReadHalf(d));
  return v;
}

// The window holds the four bytes before position: once all four lie past the partition, every
// further decision comes from padding.
bool BoolDecoderOverrun(const BoolDecoder& d) { return d.position >= d.size + 4; }

}  // namespace vp6
