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
// probability: of a 0, 0..255.
void BoolEncodeBit(BoolEncoder& coder, int bit, int probability);
void BoolCostBit(BoolEncoder& coder, int bit, int probability);
// Emits what is pending (five bytes at most); position is then the partition length.
void BoolEncoderFlush(BoolEncoder& coder);
// The bits low bits of value, most significant first, each at probability 128.
void WriteLiteral(BoolEncoder& coder, std::uint32_t value, int bits);

}  // namespace vp6
