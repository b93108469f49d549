#pragma once
// The boolean decoder of a VP6 partition: the reading side of BoolEncoder.

#include <cstddef>
#include <cstdint>

namespace vp6 {

// The window is 64 bits wide and refilled seven bytes at a time, so a decision rarely loads; its
// top byte is what a split is compared with.
struct BoolDecoder {
  std::uint64_t value = 0;  // the partition's next bits, most significant first
  int count = -8;           // stream bits in value below its top byte; below 0 a fill is due
  std::uint32_t range = 255;
  std::size_t position = 0;  // bytes taken into value, the zeros past the partition included
  const std::uint8_t* data = nullptr;
  // Bytes that belong to the partition; past them the decoder reads zeros.
  std::size_t size = 0;
};

void BoolDecoderStart(BoolDecoder& decoder, const std::uint8_t* data, std::size_t size);

namespace bool_decoder_detail {

inline constexpr int kFillBytes = 7;

// The seven bytes at offset as the low 56 bits, zeros past the partition; for the last bytes of a
// partition only.
std::uint64_t PartitionTail(const BoolDecoder& d, std::size_t offset);

[[gnu::always_inline]] inline void Fill(BoolDecoder& d) {
  std::uint64_t bytes;
  if (d.position + 8 <= d.size) {
    __builtin_memcpy(&bytes, d.data + d.position, 8);
    bytes = __builtin_bswap64(bytes) >> 8;
  } else {
    bytes = PartitionTail(d, d.position);
  }
  // count is -8..-1: the new bytes go right below the 0..7 bits still held.
  d.value |= bytes << -d.count;
  d.position += kFillBytes;
  d.count += 8 * kFillBytes;
}

// One decision at split, then all the doublings of range (at most 7) in one shift.
[[gnu::always_inline]] inline int Decide(BoolDecoder& d, std::uint32_t split) {
  if (d.count < 0) Fill(d);
  const std::uint64_t bigSplit = static_cast<std::uint64_t>(split) << 56;
  const bool bit = d.value >= bigSplit;
  d.range = bit ? d.range - split : split;
  d.value = bit ? d.value - bigSplit : d.value;
  const int shift = __builtin_clz(d.range) - 24;
  d.range <<= shift;
  d.value <<= shift;
  d.count -= shift;
  return bit;
}

}  // namespace bool_decoder_detail

// probability is that of a 0, 1..255.
[[gnu::always_inline]] inline int BoolDecoderRead(BoolDecoder& decoder, int probability) {
  return bool_decoder_detail::Decide(decoder,
                                     1 + (((decoder.range - 1) * static_cast<std::uint32_t>(probability)) >> 8));
}
int BoolDecoderReadLooped(BoolDecoder& decoder, int probability);
// The read at probability 128 with one fixed split. Split is at most 128, so a 0 that keeps split
// 128 (ranges 254 and 255) must not shift: one unconditional shift would leave range 256 and part
// from BoolDecoderRead(d, 128).
[[gnu::always_inline]] inline int BoolDecoderReadHalf(BoolDecoder& decoder) {
  return bool_decoder_detail::Decide(decoder, (decoder.range + 1) >> 1);
}
// n half-probability reads, most significant bit first.
std::uint32_t BoolDecoderReadLiteral(BoolDecoder& decoder, int bits);
// True once every bit of the partition has left the window's top byte: from there on every
// decision comes from padding.
bool BoolDecoderOverrun(const BoolDecoder& decoder);

}  // namespace vp6
