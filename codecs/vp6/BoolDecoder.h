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
// probability is that of a 0, 1..255.
int BoolDecoderRead(BoolDecoder& decoder, int probability);
int BoolDecoderReadLooped(BoolDecoder& decoder, int probability);
// The read at probability 128 with one fixed shift.
int BoolDecoderReadHalf(BoolDecoder& decoder);
// n half-probability reads, most significant bit first.
std::uint32_t BoolDecoderReadLiteral(BoolDecoder& decoder, int bits);
// True once the decoder window holds nothing but bytes past its partition.
bool BoolDecoderOverrun(const BoolDecoder& decoder);

}  // namespace vp6
