#pragma once
// Writes a box body's fields in order and counts their bytes, so one piece of code serves the
// dry run (null stream: counting only) and the real write.
#include <cstdint>
#include <string_view>

#include "media/filewriters/Box.h"

namespace Tolquin_New {

class BoxFields {
 public:
  explicit BoxFields(Tolquin::IVWriteStream* stream) : m_stream(stream) {}

  BoxFields& U8(uint8_t value) {
    if (m_stream) m_stream->WriteUInt8(value);
    m_length += 1;
    return *this;
  }
  BoxFields& U16(uint16_t value) {
    if (m_stream) m_stream->WriteUInt16(value);
    m_length += 2;
    return *this;
  }
  BoxFields& U24(uint32_t value) { return U8(uint8_t(value >> 16)).U16(uint16_t(value)); }
  BoxFields& U32(uint32_t value) {
    if (m_stream) m_stream->WriteUInt32(value);
    m_length += 4;
    return *this;
  }
  BoxFields& U64(uint64_t value) {
    if (m_stream) m_stream->WriteUInt64(value);
    m_length += 8;
    return *this;
  }
  BoxFields& Zeros(uint64_t count) {
    if (m_stream) m_stream->WriteZeros(count);
    m_length += count;
    return *this;
  }
  BoxFields& Bytes(uint32_t count, const void* data) {
    if (m_stream && count > 0) m_stream->Write(count, data);
    m_length += count;
    return *this;
  }
  BoxFields& Text(std::string_view text) { return Bytes(uint32_t(text.size()), text.data()); }
  BoxFields& Child(Box& box) {
    m_length += box.Write(m_stream);
    return *this;
  }
  // The unity transformation matrix of movie and track headers (16.16 and 2.30 fixed point).
  BoxFields& UnityMatrix() {
    return U32(0x00010000).U32(0).U32(0).U32(0).U32(0x00010000).U32(0).U32(0).U32(0).U32(0x40000000);
  }

  uint64_t Length() const { return m_length; }

 private:
  Tolquin::IVWriteStream* m_stream;
  uint64_t m_length = 0;
};

}  // namespace Tolquin_New
