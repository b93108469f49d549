/*
 * Walks AMF0 bytes in place, either taking out an expected string or number or stepping over a
 * value of unknown kind. The typed readers peek at the marker first, so a mismatch consumes
 * nothing. Skipping recurses between skipValueAt and skipPairs, and the buffer's overrun flag
 * stops both on bad input.
 */
#include "publish/rtmpclient/AmfReadFunctions.h"

#include "publish/rtmpclient/AmfArchive.h"
#include "publish/rtmpclient/AmfValue.h"

namespace rtmpclient {

namespace {

int skipValueAt(AmfBuffer& buffer, int depth);

// The list ends with an empty name and the end marker, bytes 00 00 09: the name length 0 skips
// nothing, then skipValueAt reads the 9 and returns it.
void skipPairs(AmfBuffer& buffer, int depth) {
  while (!buffer.overrun()) {
    buffer.skip(buffer.readU16());
    if (skipValueAt(buffer, depth + 1) == AmfArchive::kEndMarker) return;
  }
}

int skipValueAt(AmfBuffer& buffer, int depth) {
  // The overrun also ends the loops of the enclosing levels, which bounds the recursion on deeply
  // nested input.
  if (depth > AmfArchive::kMaxDepth) buffer.setOverrun();
  if (buffer.overrun() || buffer.atEnd()) return AmfArchive::kEndMarker;
  const uint8_t marker = buffer.readByte();
  switch (marker) {
    case 0:
      buffer.skip(8);
      break;
    case 1:
      buffer.skip(1);
      break;
    case 2:
    case 4:
      buffer.skip(buffer.readU16());
      break;
    case 7:
      buffer.skip(2);
      break;
    case 11:
      buffer.skip(10);
      break;
    case 12:
    case 15:
      buffer.skip(buffer.readU32());
      break;
    case 3:
      skipPairs(buffer, depth);
      break;
    case 8:
      buffer.skip(4);
      skipPairs(buffer, depth);
      break;
    case 16:
      buffer.skip(buffer.readU16());
      skipPairs(buffer, depth);
      break;
    case 10: {
      const uint32_t count = buffer.readU32();
      // Fewer values than the count claims is a truncated array.
      for (uint32_t i = 0; i < count && !buffer.overrun(); ++i)
        if (skipValueAt(buffer, depth + 1) == AmfArchive::kEndMarker) buffer.setOverrun();
      break;
    }
    // Null, undefined and the end marker have no payload, so the marker byte was all there is to
    // consume.
    default:
      break;
  }
  return buffer.overrun() ? AmfArchive::kEndMarker : marker;
}

}  // namespace

bool readStringValue(AmfBuffer& buffer, PyrelString& out) {
  if (buffer.atEnd()) return false;
  const uint8_t marker = buffer.peekByte();
  if (marker != 2 && marker != 12) return false;
  buffer.readByte();
  // The argument is the width of the length prefix: 2 bytes for a string, 4 for a long string.
  char* text = buffer.readText(marker == 2 ? 2 : 4);
  out.set(text);
  delete[] text;
  return true;
}

bool readNumberValue(AmfBuffer& buffer, uint32_t& out) {
  if (buffer.atEnd() || buffer.peekByte() != 0) return false;
  buffer.readByte();
  out = truncateToUInt32(buffer.readDouble());
  return true;
}

int skipValue(AmfBuffer& buffer) { return skipValueAt(buffer, 0); }

}  // namespace rtmpclient
