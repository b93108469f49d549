#pragma once
// Big-endian byte buffer under the AMF0 code: a writer that grows, or a bounded reader over the
// caller's bytes. A read past the end sets the overrun flag for good, still advances the
// position and yields 0 or an empty text.
#include <cstdint>

namespace rtmpclient {

class AmfBuffer {
 public:
  // A writer.
  AmfBuffer() = default;
  // A reader over bytes that stay the caller's.
  AmfBuffer(const uint8_t* bytes, int32_t length);
  ~AmfBuffer();
  AmfBuffer(const AmfBuffer&) = delete;
  AmfBuffer& operator=(const AmfBuffer&) = delete;

  bool isWriter() const { return m_ownsBytes; }
  bool overrun() const { return m_overrun; }
  void setOverrun() { m_overrun = true; }
  const uint8_t* bytes() const { return m_bytes; }
  // Bytes written (writer) or the next byte to read (reader); may pass the capacity after an
  // overrun.
  int64_t position() const { return m_position; }
  int32_t capacity() const { return m_capacity; }
  bool atEnd() const { return m_position >= m_capacity; }

  uint8_t readByte();
  uint16_t readU16();
  uint32_t readU32();
  double readDouble();
  // width 2 or 4: the length prefix. Returns a new[] NUL-terminated copy ("" after an overrun).
  char* readText(int width);
  // Moves past count bytes.
  void skip(uint64_t count);
  uint8_t peekByte();

  void writeByte(uint8_t value);
  void writeU16(uint16_t value);
  void writeU32(uint32_t value);
  void writeDouble(double value);
  void writeText(const char* text, uint32_t length, int width);
  void writeBytes(const uint8_t* bytes, uint32_t count);

 private:
  // True when count bytes can be read; otherwise marks the overrun and moves past them.
  bool take(uint64_t count);
  // True when count more bytes fit, growing as needed.
  bool reserve(uint32_t count);

  bool m_overrun = false;
  bool m_ownsBytes = true;
  uint8_t* m_bytes = nullptr;
  int64_t m_position = 0;
  int32_t m_capacity = 0;
};

}  // namespace rtmpclient
