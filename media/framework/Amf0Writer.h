#pragma once

#include <cstddef>
#include <cstdint>

// AMF0 writers: each writes at buffer + position and returns the position after what it wrote.
// The caller sizes the buffer.

enum : uint8_t {
  AMF0_NUMBER = 0x00,
  AMF0_BOOLEAN = 0x01,
  AMF0_STRING = 0x02,
  AMF0_OBJECT = 0x03,
  AMF0_NULL = 0x05,
  AMF0_UNDEFINED = 0x06,
  AMF0_ECMA_ARRAY = 0x08,
  AMF0_OBJECT_END = 0x09,
  AMF0_STRICT_ARRAY = 0x0A,
  AMF0_DATE = 0x0B,
  AMF0_LONG_STRING = 0x0C,
};

// Strings of this many bytes or more need the 32-bit length of a long string.
constexpr size_t kAmfLongStringLength = 65536;

size_t WriteAmfStringBody(const char* bytes, size_t length, uint8_t* buffer, size_t position);
size_t WriteAmfString(const char* text, uint8_t* buffer, size_t position);
size_t WriteAmfNumber(double value, uint8_t* buffer, size_t position);
size_t WriteAmfNumberInt(int32_t value, uint8_t* buffer, size_t position);
size_t WriteAmfBoolean(int32_t value, uint8_t* buffer, size_t position);
size_t WriteAmfDate(int64_t milliseconds, int16_t timeZone, uint8_t* buffer, size_t position);
size_t WriteAmfObjectStart(uint8_t* buffer, size_t position);
size_t WriteAmfObjectEnd(uint8_t* buffer, size_t position);
