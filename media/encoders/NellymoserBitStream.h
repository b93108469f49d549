#pragma once

#include <cstdint>

namespace nellymoser {

// A position in a ring bit buffer filled least significant bit first; fields of up to 8 bits
// are stored least significant bit first.
class NellymoserBitStream {
 public:
  NellymoserBitStream(uint8_t* buffer, uint16_t length, uint16_t byteIndex, uint8_t bitIndex)
      : m_buffer(buffer), m_length(length), m_byte(byteIndex), m_bit(bitIndex) {}

  // At bit 0 of a byte the byte is assigned, elsewhere the field is ORed in; the part that
  // crosses into the next byte assigns that byte.
  void Write(uint32_t value, int bits);
  uint32_t Read(int bits);

  uint16_t ByteIndex() const { return m_byte; }
  uint8_t BitIndex() const { return m_bit; }

 private:
  void Advance(int bits);
  uint16_t Next(uint16_t index) const { return uint16_t(index + 1 == m_length ? 0 : index + 1); }

  uint8_t* m_buffer;
  uint16_t m_length;
  uint16_t m_byte;
  uint8_t m_bit;
};

}  // namespace nellymoser
