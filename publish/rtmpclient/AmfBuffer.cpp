/*
 * Moves big-endian numbers and length-prefixed texts in or out of one byte array at a single
 * running position. Reads ask take() for room before touching a byte, and writes all end in
 * writeBytes(), which grows the array through reserve(). Whether the object owns its bytes is what
 * separates a writer from a reader.
 */
#include "publish/rtmpclient/AmfBuffer.h"

#include <cstring>
#include <new>

namespace rtmpclient {

// The cast only lets both modes share one member; writeBytes() refuses to write when the bytes are
// not owned. Null bytes give capacity 0, so the first read overruns.
AmfBuffer::AmfBuffer(const uint8_t* bytes, int32_t length)
    : m_ownsBytes(false), m_bytes(const_cast<uint8_t*>(bytes)), m_capacity(bytes ? length : 0) {}

AmfBuffer::~AmfBuffer() {
  if (m_ownsBytes) delete[] m_bytes;
}

// On success the caller advances the position; on failure it is advanced here. With capacity 10
// and position 8, asking for 4 moves to 12, and being past the capacity makes every later call
// fail too.
bool AmfBuffer::take(uint64_t count) {
  if (m_position >= 0 && m_position <= m_capacity && count <= uint64_t(m_capacity - m_position)) return true;
  m_overrun = true;
  m_position += int64_t(count > uint64_t(INT64_MAX / 2) ? INT64_MAX / 2 : count);
  return false;
}

uint8_t AmfBuffer::readByte() {
  if (!take(1)) return 0;
  return m_bytes[m_position++];
}

uint16_t AmfBuffer::readU16() {
  if (!take(2)) return 0;
  const uint8_t* p = m_bytes + m_position;
  m_position += 2;
  return uint16_t(p[0] << 8 | p[1]);
}

uint32_t AmfBuffer::readU32() {
  if (!take(4)) return 0;
  const uint8_t* p = m_bytes + m_position;
  m_position += 4;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

double AmfBuffer::readDouble() {
  // Checks all eight bytes at once, so the two halves below cannot fail separately.
  if (!take(8)) return 0;
  const uint64_t high = readU32();
  const uint64_t bits = high << 32 | readU32();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

char* AmfBuffer::readText(int width) {
  const uint32_t length = width == 4 ? readU32() : readU16();
  if (m_overrun || !take(length)) {
    // After an overrun the length itself may be garbage: move past it as asked, copy nothing.
    return new char[1]{'\0'};
  }
  // Widening before the addition keeps the largest 32-bit length from wrapping to 0 where size_t
  // is 64 bits.
  char* text = new char[size_t(length) + 1];
  std::memcpy(text, m_bytes + m_position, length);
  text[length] = '\0';
  m_position += length;
  return text;
}

void AmfBuffer::skip(uint64_t count) {
  if (take(count)) m_position += int64_t(count);
}

// Unlike take(), a failed peek sets the flag but leaves the position alone.
uint8_t AmfBuffer::peekByte() {
  if (m_position < 0 || m_position >= m_capacity) {
    m_overrun = true;
    return 0;
  }
  return m_bytes[m_position];
}

bool AmfBuffer::reserve(uint32_t count) {
  const uint64_t need = uint64_t(m_position) + count;
  if (need <= uint64_t(m_capacity)) return true;
  // Doubles up to 65536, then adds 65536 at a time, with a floor of 256. With capacity 256 and
  // position 250, 1000 more bytes need 1250; doubling gives 512, so the new size is 2274.
  uint64_t grown = m_capacity > 65536 ? uint64_t(m_capacity) + 65536 : uint64_t(m_capacity) * 2;
  if (grown < 256) grown = 256;
  if (grown < need) grown = need + 1024;
  if (grown > uint64_t(INT32_MAX)) return false;
  uint8_t* bytes = new (std::nothrow) uint8_t[grown];
  if (!bytes) return false;
  if (m_position > 0) std::memcpy(bytes, m_bytes, size_t(m_position));
  // Growth frees the old array, so a pointer taken earlier from bytes() is no longer valid.
  delete[] m_bytes;
  m_bytes = bytes;
  m_capacity = int32_t(grown);
  return true;
}

void AmfBuffer::writeByte(uint8_t value) { writeBytes(&value, 1); }

void AmfBuffer::writeU16(uint16_t value) {
  const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
  writeBytes(b, 2);
}

void AmfBuffer::writeU32(uint32_t value) {
  const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  writeBytes(b, 4);
}

void AmfBuffer::writeDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t b[8];
  // The shift runs from 56 down to 0, so the sign and exponent go first: 1.0 starts with 3F F0.
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (56 - 8 * i));
  writeBytes(b, 8);
}

void AmfBuffer::writeText(const char* text, uint32_t length, int width) {
  if (width == 4)
    writeU32(length);
  else
    writeU16(uint16_t(length));
  writeBytes(reinterpret_cast<const uint8_t*>(text), length);
}

void AmfBuffer::writeBytes(const uint8_t* bytes, uint32_t count) {
  if (!m_ownsBytes || count == 0 || !reserve(count)) return;
  std::memcpy(m_bytes + m_position, bytes, count);
  m_position += count;
}

}  // namespace rtmpclient
