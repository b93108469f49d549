/*
 * Packs and unpacks small fields in a ring buffer, with writing and reading moving the same
 * position through Advance().
 */
#include "media/encoders/NellymoserBitStream.h"

namespace nellymoser {

void NellymoserBitStream::Write(uint32_t value, int bits) {
  if (bits <= 0) return;
  value &= (1u << bits) - 1;
  if (m_bit == 0)
    m_buffer[m_byte] = uint8_t(value);
  else
    m_buffer[m_byte] = uint8_t(m_buffer[m_byte] | (value << m_bit));
  // Five bits of value 21 at bit 6 put the low two bits here and the remaining 5 (binary 101) into
  // the next byte.
  if (m_bit + bits > 8) m_buffer[Next(m_byte)] = uint8_t(value >> (8 - m_bit));
  Advance(bits);
}

uint32_t NellymoserBitStream::Read(int bits) {
  if (bits <= 0) return 0;
  uint32_t value = uint32_t(m_buffer[m_byte]) >> m_bit;
  if (m_bit + bits > 8) value |= uint32_t(m_buffer[Next(m_byte)]) << (8 - m_bit);
  Advance(bits);
  return value & ((1u << bits) - 1);
}

void NellymoserBitStream::Advance(int bits) {
  const int position = m_bit + bits;
  m_bit = uint8_t(position & 7);
  if (position >= 8) m_byte = Next(m_byte);
}

}  // namespace nellymoser
