/*
 * Decodes AMF0 values from received bytes by recursive descent. ReadAmfValue takes a marker byte
 * and hands the payload to the matching reader; the object and array readers call it again for
 * what they contain, passing the nesting depth along. Each step that consumes bytes moves the
 * cursor and the remaining count by the same amount, so the two keep describing the same unread
 * tail. A failure passes straight up through the callers and does not rewind the cursor.
 */
#include "media/framework/Amf0Reader.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "media/framework/ByteOrder.h"

namespace {

// The size is tested before anything moves, so a failed call leaves cursor and remaining as they
// were. On success bytes points into the received data itself, not at a copy.
bool Take(const uint8_t*& cursor, size_t& remaining, size_t count, const uint8_t*& bytes) {
  if (remaining < count) return false;
  bytes = cursor;
  cursor += count;
  remaining -= count;
  return true;
}

uint32_t ReadBE(const uint8_t* bytes, int count) {
  uint32_t v = 0;
  // The first byte ends up highest: 0x01 0x02 gives 0x0102, or 258. A count above 4 would push the
  // first bytes out of the result.
  for (int i = 0; i < count; ++i) v = (v << 8) | bytes[i];
  return v;
}

bool ReadBody(const uint8_t*& cursor, size_t& remaining, size_t length, std::string& out) {
  // A cut string still counts as success. With a stated length of 10 and 4 bytes left, out gets
  // those 4 and remaining becomes 0, so a property name cut this way fails afterwards, when no
  // marker is left for its value.
  if (length > remaining) {
    std::fputs("deserializeString error! \n", stdout);
    length = remaining;
  }
  out.assign(reinterpret_cast<const char*>(cursor), length);
  cursor += length;
  remaining -= length;
  return true;
}

// Outside the range of int64_t the cast would be undefined; such dates saturate.
int64_t TruncateMilliseconds(double ms) {
  // NaN compares false with both bounds below and would reach the cast, so it needs its own test.
  if (std::isnan(ms)) return 0;
  // The bound is 2^63, one more than the largest int64_t. The maximum itself has no exact double,
  // hence the comparison with >= against the next power of two.
  if (ms >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (ms <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(ms);
}

}  // namespace

bool ReadAmfStringBody(const uint8_t*& cursor, size_t& remaining, std::string& out) {
  const uint8_t* length;
  if (!Take(cursor, remaining, 2, length)) return false;
  return ReadBody(cursor, remaining, ReadBE(length, 2), out);
}

bool ReadAmfLongStringBody(const uint8_t*& cursor, size_t& remaining, std::string& out) {
  const uint8_t* length;
  if (!Take(cursor, remaining, 4, length)) return false;
  return ReadBody(cursor, remaining, ReadBE(length, 4), out);
}

bool ReadAmfNumber(const uint8_t*& cursor, size_t& remaining, double& out) {
  const uint8_t* bytes;
  if (!Take(cursor, remaining, 8, bytes)) return false;
  out = ReadDoubleBE(bytes);
  return true;
}

bool ReadAmfBoolean(const uint8_t*& cursor, size_t& remaining, uint8_t& out) {
  const uint8_t* bytes;
  if (!Take(cursor, remaining, 1, bytes)) return false;
  out = bytes[0] ? 1 : 0;
  return true;
}

bool ReadAmfDate(const uint8_t*& cursor, size_t& remaining, AmfDate& out) {
  const uint8_t* bytes;
  if (!Take(cursor, remaining, 10, bytes)) return false;
  out.milliseconds = TruncateMilliseconds(ReadDoubleBE(bytes));
  // The cast restores the sign of the offset: bytes 0xFF 0xC4 become -60.
  out.timeZone = int16_t(ReadBE(bytes + 8, 2));
  return true;
}

bool ReadAmfValue(const uint8_t*& cursor, size_t& remaining, AmfValue& out, int depth) {
  const uint8_t* marker;
  if (!Take(cursor, remaining, 1, marker)) return false;
  // The marker is stored before the payload is read, so after a failure out.type still tells which
  // marker was met, even an unknown one.
  out.type = marker[0];
  switch (out.type) {
    case AMF0_NUMBER:
      return ReadAmfNumber(cursor, remaining, out.number);
    case AMF0_BOOLEAN:
      return ReadAmfBoolean(cursor, remaining, out.boolean);
    case AMF0_STRING:
      return ReadAmfStringBody(cursor, remaining, out.string);
    case AMF0_LONG_STRING:
      return ReadAmfLongStringBody(cursor, remaining, out.string);
    case AMF0_OBJECT:
      // Only containers add a level. A value read at depth 0 opens its object at depth 1, so 64
      // nested containers are accepted and the 65th is refused.
      return ReadAmfObject(cursor, remaining, out.properties, depth + 1);
    case AMF0_ECMA_ARRAY:
      return ReadAmfEcmaArray(cursor, remaining, out.properties, depth + 1);
    case AMF0_STRICT_ARRAY:
      return ReadAmfStrictArray(cursor, remaining, out.properties, depth + 1);
    case AMF0_DATE:
      return ReadAmfDate(cursor, remaining, out.date);
    case AMF0_NULL:
    case AMF0_UNDEFINED:
    case AMF0_OBJECT_END:
      return true;
    default:
      return false;
  }
}

bool ReadAmfObject(const uint8_t*& cursor, size_t& remaining, std::vector<AmfProperty>& out, int depth) {
  if (depth > kAmfMaxDepth) return false;
  // The data may end in place of the end marker: that ends the object too.
  while (remaining > 3) {
    AmfProperty property;
    // The end marker 00 00 09 needs no special case here: it reads as an empty name followed by a
    // value of type AMF0_OBJECT_END, which ends the object without being stored.
    if (!ReadAmfStringBody(cursor, remaining, property.name)) return false;
    if (!ReadAmfValue(cursor, remaining, property.value, depth)) return false;
    if (property.value.type == AMF0_OBJECT_END) return true;
    out.push_back(std::move(property));
  }
  // An end marker that closes the data is exactly three bytes, too few to enter the loop, so it is
  // stepped over here. One or two leftover bytes stay unread.
  if (remaining == 3) {
    cursor += 3;
    remaining = 0;
  }
  return true;
}

bool ReadAmfEcmaArray(const uint8_t*& cursor, size_t& remaining, std::vector<AmfProperty>& out, int depth) {
  const uint8_t* count;
  // The count is read only to step over it. The properties are delimited as in an object, so a
  // wrong count does no harm.
  if (!Take(cursor, remaining, 4, count)) return false;
  return ReadAmfObject(cursor, remaining, out, depth);
}

// A strict array is a count followed by that many values, without names or end marker.
bool ReadAmfStrictArray(const uint8_t*& cursor, size_t& remaining, std::vector<AmfProperty>& out, int depth) {
  if (depth > kAmfMaxDepth) return false;
  const uint8_t* bytes;
  if (!Take(cursor, remaining, 4, bytes)) return false;
  const uint32_t count = ReadBE(bytes, 4);
  if (count > remaining) return false;  // every value takes at least its marker byte
  for (uint32_t i = 0; i < count; ++i) {
    AmfProperty element;
    // Elements have no name, so property.name stays empty. An end marker has no meaning in a
    // counted array and fails it; the elements already stored remain in out.
    if (!ReadAmfValue(cursor, remaining, element.value, depth) || element.value.type == AMF0_OBJECT_END) return false;
    out.push_back(std::move(element));
  }
  return true;
}
