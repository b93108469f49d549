/*
 * Serialises AMF0 values by passing a position from call to call: the result of one writer is the
 * position for the next. WriteAmfStringBody writes no marker, which also makes it fit for short
 * property names; the other writers put the type marker first.
 */
#include "media/framework/Amf0Writer.h"

#include <cstring>

#include "media/framework/ByteOrder.h"

size_t WriteAmfStringBody(const char* bytes, size_t length, uint8_t* buffer, size_t position) {
  // A length of 65536 would become 0 in 16 bits. WriteAmfString picks its marker by the same test,
  // and the two must agree or a reader misjudges the width of the length.
  if (length < kAmfLongStringLength)
    position = WriteUInt16BE(uint16_t(length), buffer, position);
  else
    position = WriteUInt32BE(uint32_t(length), buffer, position);
  // With length 0 bytes may be null, which memcpy does not allow.
  if (length) std::memcpy(buffer + position, bytes, length);
  return position + length;
}

size_t WriteAmfString(const char* text, uint8_t* buffer, size_t position) {
  const size_t length = std::strlen(text);
  buffer[position++] = length < kAmfLongStringLength ? AMF0_STRING : AMF0_LONG_STRING;
  return WriteAmfStringBody(text, length, buffer, position);
}

size_t WriteAmfNumber(double value, uint8_t* buffer, size_t position) {
  buffer[position++] = AMF0_NUMBER;
  return WriteDoubleBE(value, buffer, position);
}

size_t WriteAmfNumberInt(int32_t value, uint8_t* buffer, size_t position) {
  return WriteAmfNumber(double(value), buffer, position);
}

size_t WriteAmfBoolean(int32_t value, uint8_t* buffer, size_t position) {
  buffer[position++] = AMF0_BOOLEAN;
  buffer[position++] = uint8_t(value);
  return position;
}

size_t WriteAmfDate(int64_t milliseconds, int16_t timeZone, uint8_t* buffer, size_t position) {
  buffer[position++] = AMF0_DATE;
  position = WriteDoubleBE(double(milliseconds), buffer, position);
  // A negative offset keeps its bit pattern: -60 is written as 0xFFC4.
  return WriteUInt16BE(uint16_t(timeZone), buffer, position);
}

size_t WriteAmfObjectStart(uint8_t* buffer, size_t position) {
  buffer[position++] = AMF0_OBJECT;
  return position;
}

size_t WriteAmfObjectEnd(uint8_t* buffer, size_t position) {
  // Two zero bytes are the length of an empty name, which announces the end marker.
  buffer[position++] = 0x00;
  buffer[position++] = 0x00;
  buffer[position++] = AMF0_OBJECT_END;
  return position;
}
