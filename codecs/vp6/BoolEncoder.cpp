/*
 * Carries the encoder's state out to bytes: the inline decision code leaves due bytes and carries
 * to Renormalise, and a flush ends the partition. A coder started for counting adds up costs and
 * has no buffer.
 */
#include "codecs/vp6/BoolEncoder.h"

#include "codecs/vp6/BitCost.h"
#include "codecs/vp6/BoundedByteOutput.h"

namespace vp6 {
namespace {

void EmitByte(BoolEncoder& coder, std::uint8_t byte) {
  EmitBounded(coder.buffer, coder.capacity, coder.position, coder.overflow, byte);
}

// Adds the carry out of low to the bytes already written: a run of 0xFF turns to 0x00.
void PropagateCarry(BoolEncoder& coder) {
  // The clamp keeps the walk inside the buffer should position pass capacity. Written bytes 12 FF
  // FF become 13 00 00.
  std::size_t i = coder.position < coder.capacity ? coder.position : coder.capacity;
  while (i > 0 && coder.buffer[i - 1] == 0xFF) coder.buffer[--i] = 0;
  if (i > 0) ++coder.buffer[i - 1];
}

}  // namespace

void BoolEncoderStart(BoolEncoder& coder, std::uint8_t* buffer, std::size_t capacity) {
  coder = BoolEncoder{};
  coder.buffer = buffer;
  coder.capacity = buffer ? capacity : 0;
}

void BoolEncoderStartCounting(BoolEncoder& coder) {
  coder = BoolEncoder{};
  coder.costCounting = true;
}

void BoolCostBit(BoolEncoder& coder, int bit, int probability) {
  coder.costTotal += BitCost(bit ? 255 - probability : probability);
}

namespace bool_encoder_detail {

void Renormalise(BoolEncoder& coder) {
  while (coder.range < 128) {
    coder.range <<= 1;
    // After a byte leaves, low keeps 24 bits. A carry into bit 24 reaches bit 31 after seven
    // doublings and must be taken before the eighth drops it.
    if (coder.low & 0x80000000u) PropagateCarry(coder);
    coder.low <<= 1;
    if (++coder.count == 0) {
      EmitByte(coder, static_cast<std::uint8_t>(coder.low >> 24));
      coder.low &= 0xFFFFFF;
      coder.count = -8;
    }
  }
}

}  // namespace bool_encoder_detail

void BoolEncoderFlush(BoolEncoder& coder) {
  if (coder.costCounting) return;
  // For counts -24 to -1 this equals -count: -20 gives 24 - 4 = 20. It puts the next unwritten
  // byte at the top of low.
  const int shift = (coder.count < -16 ? 24 : coder.count < -8 ? 16 : 8) - (coder.count & 7);
  // A carry still waiting below bit 31 would be shifted out: hand it to the written bytes.
  const std::uint64_t aligned = static_cast<std::uint64_t>(coder.low) << shift;
  if (aligned >> 32) PropagateCarry(coder);
  const auto low = static_cast<std::uint32_t>(aligned);
  for (int i = 3; i >= 0; --i) EmitByte(coder, static_cast<std::uint8_t>(low >> (8 * i)));
  EmitByte(coder, 0);
  coder.low = 0;
  coder.range = 255;
  coder.count = -24;
}

void WriteLiteral(BoolEncoder& coder, std::uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) BoolEncodeBit(coder, (value >> i) & 1, 128);
}

}  // namespace vp6
