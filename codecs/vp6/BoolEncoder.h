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

// One decision on an arithmetic state held anywhere (the coder's fields or a writer's locals):
// false when the doublings are left to Renormalise (a byte is due, or a carry is among the bits
// they would shift out), with the decision's split already applied.
[[gnu::always_inline]] inline bool EncodeDecision(std::uint32_t& low, int& range, int& count, int bit,
                                                  int probability) {
  const int split = 1 + (((range - 1) * probability) >> 8);
  low += bit ? static_cast<std::uint32_t>(split) : 0u;
  range = bit ? range - split : split;
  const int shift = __builtin_clz(static_cast<unsigned>(range)) - 24;
  // With no byte due and no carry among the bits shifted out, all the doublings at once.
  if (count + shift >= 0 || ((std::uint64_t{low} << shift) >> 32) != 0) return false;
  range <<= shift;
  low <<= shift;
  count += shift;
  return true;
}

// probability: of a 0, 0..255.
[[gnu::always_inline]] inline void BoolEncodeBit(BoolEncoder& coder, int bit, int probability) {
  if (coder.costCounting) return BoolCostBit(coder, bit, probability);
  if (!EncodeDecision(coder.low, coder.range, coder.count, bit, probability))
    bool_encoder_detail::Renormalise(coder);
}

// The writers' form of a cost-counting coder.
struct CostCoder {
  BoolEncoder& coder;
  void Bit(int bit, int probability) { BoolCostBit(coder, bit, probability); }
};

// The coder's arithmetic state in locals over a run of decisions (a block's tokens), so that it
// stays in registers between them; a byte still leaves through the coder's own renormalisation.
// The coder is brought up to date when this ends.
class RegisterCoder {
 public:
  explicit RegisterCoder(BoolEncoder& coder)
      : coder_(coder), low_(coder.low), range_(coder.range), count_(coder.count) {}
  ~RegisterCoder() { Store(); }
  RegisterCoder(const RegisterCoder&) = delete;
  RegisterCoder& operator=(const RegisterCoder&) = delete;

  [[gnu::always_inline]] void Bit(int bit, int probability) {
    if (EncodeDecision(low_, range_, count_, bit, probability)) return;
    Store();
    bool_encoder_detail::Renormalise(coder_);
    low_ = coder_.low;
    range_ = coder_.range;
    count_ = coder_.count;
  }

 private:
  void Store() {
    coder_.low = low_;
    coder_.range = range_;
    coder_.count = count_;
  }
  BoolEncoder& coder_;
  std::uint32_t low_;
  int range_;
  int count_;
};

// Emits what is pending (five bytes at most); position is then the partition length.
void BoolEncoderFlush(BoolEncoder& coder);
// The bits low bits of value, most significant first, each at probability 128.
void WriteLiteral(BoolEncoder& coder, std::uint32_t value, int bits);

}  // namespace vp6
