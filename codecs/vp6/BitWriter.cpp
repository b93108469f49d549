/*
 * Collects bits from the top of a 32-bit accumulator and emits it as four bytes, highest first,
 * once a later value no longer fits. A full accumulator therefore waits for the next put or the
 * flush.
 */
#include "codecs/vp6/BitWriter.h"

#include "codecs/vp6/BoundedByteOutput.h"

namespace vp6 {
namespace {

void EmitByte(BitWriter& writer, std::uint8_t byte) {
  EmitBounded(writer.buffer, writer.capacity, writer.length, writer.overflow, byte);
}

}  // namespace

void BitWriterStart(BitWriter& writer, std::uint8_t* buffer, std::size_t capacity) {
  writer = BitWriter{};
  writer.buffer = buffer;
  writer.capacity = buffer ? capacity : 0;
}

void BitWriterPut(BitWriter& writer, std::uint32_t value, int n) {
  writer.freeBits -= n;
  if (writer.freeBits < 0) {
    // With 5 bits free and n = 8, freeBits becomes -3: value >> 3 fills the word, and the low 3
    // bits start the next one with 29 free. The 64-bit operand keeps a shift by 32 defined.
    writer.accumulator |= static_cast<std::uint32_t>(std::uint64_t{value} >> -writer.freeBits);
    for (int i = 3; i >= 0; --i) EmitByte(writer, static_cast<std::uint8_t>(writer.accumulator >> (8 * i)));
    writer.freeBits += 32;
    writer.accumulator = 0;
  }
  writer.accumulator |= static_cast<std::uint32_t>(std::uint64_t{value} << writer.freeBits);
}

void BitWriterFlush(BitWriter& writer) {
  while (writer.freeBits < 32) {
    EmitByte(writer, static_cast<std::uint8_t>(writer.accumulator >> 24));
    writer.accumulator <<= 8;
    writer.freeBits += 8;
  }
  writer.freeBits = 32;
  writer.accumulator = 0;
}

}  // namespace vp6
