#pragma once
// Boolean (two-symbol arithmetic) encoder of the VP6 first partition and boolean token partition,
// and its cost-counting form used for rate estimates.

#include <cstddef>
#include <cstdint>

namespace vp6 {

struct BoolEncoder {
  std::uint32_t low = 0;
  int range = 255;   // 128..255 between calls
  int count = -24;   // a byte leaves when it reaches 0
  std::size_t position = 0;
  std::uint8_t* buffer = nullptr;
  std::size_t capacity = 0;
  bool overflow = false;       // bytes past the capacity were dropped
  bool costCounting = false;   // add decision costs to costTotal instead of writing
  std::uint32_t costTotal = 0; // 1/256 bit
};

void BoolEncoderStart(BoolEncoder& coder, std::uint8_t* buffer, std::size_t capacity);
// A cost-counting coder: writes nothing, only adds up decision costs.
void BoolEncoderStartCounting(BoolEncoder& coder);
void BoolCostBit(BoolEncoder& coder, int bit, int probability);

namespace bool_encoder_detail {
// Doubles range back to 128 or more a step at a time, handing carries and full bytes out.
void Renormalise(BoolEncoder& coder);
}  // namespace bool_encoder_detail

// probability: of a 0, 0..255.
[[gnu::always_inline]] inline void BoolEncodeBit(BoolEncoder& coder, int bit, int probability) {
  if (coder.costCounting) return BoolCostBit(coder, bit, probability);
  const int split = 1 + (((coder.range - 1) * probability) >> 8);
  if (bit) {
    coder.low += static_cast<std::uint32_t>(split);
    coder.range -= split;
  } else {
    coder.range = split;
  }
  const int shift = __builtin_clz(static_cast<unsigned>(coder.range)) - 24;
  if (shift == 0) return;
  // With no byte due and no carry among the bits shifted out, all the doublings at once.
  if (coder.count + shift < 0 && (coder.low >> (32 - shift)) == 0) {
    coder.range <<= shift;
    coder.low <<= shift;
    coder.count += shift;
    return;
  }
  bool_encoder_detail::Renormalise(coder);
}
// Emits what is pending (five bytes at most); position is then the partition length.
void BoolEncoderFlush(BoolEncoder& coder);
// The bits low bits of value, most significant first, each at probability 128.
void WriteLiteral(BoolEncoder& coder, std::uint32_t value, int bits);

}  // namespace vp6
