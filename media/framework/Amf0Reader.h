#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/framework/Amf0Writer.h"

// AMF0 readers: each walks a cursor over received bytes; the cursor and the count of unread bytes
// advance together and never pass the end. A reader returns false on malformed input (a field cut
// short, an unknown marker, nesting deeper than kAmfMaxDepth); the values read so far stay.

struct AmfDate {
  int64_t milliseconds = 0;  // the double truncated toward zero
  int16_t timeZone = 0;
};

struct AmfProperty;

struct AmfValue {
  uint8_t type = AMF0_UNDEFINED;  // the marker read
  double number = 0;
  uint8_t boolean = 0;
  std::string string;  // string and long string
  AmfDate date;
  std::vector<AmfProperty> properties;  // object, ECMA array, strict array (names empty)
};

struct AmfProperty {
  std::string name;
  AmfValue value;
};

// Server replies nest a few levels at most; the bound keeps hostile input from exhausting the stack.
constexpr int kAmfMaxDepth = 64;

// Reads one marker and its value. An object-end marker (0x09) is read as a value without payload.
bool ReadAmfValue(const uint8_t*& cursor, size_t& remaining, AmfValue& out, int depth = 0);
// A 16-bit length and that many bytes; a length beyond the data is cut to what remains.
bool ReadAmfStringBody(const uint8_t*& cursor, size_t& remaining, std::string& out);
bool ReadAmfLongStringBody(const uint8_t*& cursor, size_t& remaining, std::string& out);
bool ReadAmfNumber(const uint8_t*& cursor, size_t& remaining, double& out);
bool ReadAmfBoolean(const uint8_t*& cursor, size_t& remaining, uint8_t& out);
bool ReadAmfDate(const uint8_t*& cursor, size_t& remaining, AmfDate& out);
bool ReadAmfObject(const uint8_t*& cursor, size_t& remaining, std::vector<AmfProperty>& out, int depth = 0);
bool ReadAmfEcmaArray(const uint8_t*& cursor, size_t& remaining, std::vector<AmfProperty>& out, int depth = 0);
bool ReadAmfStrictArray(const uint8_t*& cursor, size_t& remaining, std::vector<AmfProperty>& out, int depth = 0);
