/*
 * Walks a status object strictly in order, reading a name and then its value, and returns at the
 * first mismatch with whatever was read so far. The buffer is then left where the matching
 * stopped.
 */
#include "publish/rtmpclient/StatusProperties.h"

#include <cstring>

#include "publish/rtmpclient/AmfReadFunctions.h"

namespace rtmpclient {

namespace {

constexpr uint8_t kObjectMarker = 3;
constexpr uint8_t kNullMarker = 5;

// Reads a marker, passing over one null; true when it starts an object.
bool enterObject(AmfBuffer& buffer) {
  if (buffer.atEnd()) return false;
  uint8_t marker = buffer.readByte();
  // The bytes 5, 3 enter an object; a 5 at the end of the buffer does not.
  if (marker == kNullMarker && !buffer.atEnd()) marker = buffer.readByte();
  return marker == kObjectMarker && !buffer.overrun();
}

// Reads the next property name; true when it is the expected one.
bool nameIs(AmfBuffer& buffer, const char* expected) {
  if (buffer.atEnd()) return false;
  char* name = buffer.readText(2);
  // The overrun test comes first, so a name cut short by the end of the buffer never counts as a
  // match.
  const bool match = !buffer.overrun() && std::strcmp(name, expected) == 0;
  // The text was allocated for this call and is released on a match and a mismatch alike.
  delete[] name;
  return match;
}

}  // namespace

StatusProperties readStatusProperties(AmfBuffer& buffer, bool withEx) {
  StatusProperties status;
  if (!enterObject(buffer)) return status;
  if (!nameIs(buffer, "level") || !readStringValue(buffer, status.level)) return status;
  if (!nameIs(buffer, "code") || !readStringValue(buffer, status.code)) return status;
  if (!nameIs(buffer, "description") || !readStringValue(buffer, status.description)) return status;
  if (!withEx) return status;
  if (!nameIs(buffer, "description") || !readStringValue(buffer, status.description)) return status;
  // "ex" is itself an object, so its marker must be consumed before its first property name.
  if (!nameIs(buffer, "ex") || !enterObject(buffer)) return status;
  uint32_t exCode = 0;
  if (!nameIs(buffer, "code") || !readNumberValue(buffer, exCode)) return status;
  PyrelString redirect;
  if (!nameIs(buffer, "redirect") || !readStringValue(buffer, redirect)) return status;
  // Any other code, such as 301, leaves status.redirect null although the text was read.
  if (exCode == 302) status.redirect = redirect;
  return status;
}

}  // namespace rtmpclient
