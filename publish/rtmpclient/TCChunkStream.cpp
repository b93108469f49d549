/*
 * Packs and unpacks the 11-byte header image in its wire byte order, so the same bytes can be sent
 * as they stand and compared with the next message. The timestamp and length are big-endian, the
 * message stream id little-endian.
 */
#include "publish/rtmpclient/TCChunkStream.h"

namespace rtmpclient {

namespace {

uint32_t get24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

}  // namespace

uint32_t TCChunkStream::timestampField() const {
  if (!hasExtendedTimestamp()) return get24(headerImage);
  return uint32_t(extendedTimestamp[0]) << 24 | uint32_t(extendedTimestamp[1]) << 16 |
         uint32_t(extendedTimestamp[2]) << 8 | extendedTimestamp[3];
}

void TCChunkStream::setTimestampField(uint32_t value) {
  // 0xFFFFFF itself is the escape mark, so it too must go to the extended field: 0xFFFFFE stays in
  // three bytes, 0xFFFFFF becomes FFFFFF plus 00FFFFFF.
  const bool extended = value > 0xFFFFFE;
  const uint32_t field = extended ? 0xFFFFFF : value;
  const uint32_t ext = extended ? value : 0;
  headerImage[0] = uint8_t(field >> 16);
  headerImage[1] = uint8_t(field >> 8);
  headerImage[2] = uint8_t(field);
  for (int i = 0; i < 4; ++i) extendedTimestamp[i] = uint8_t(ext >> (24 - 8 * i));
}

bool TCChunkStream::hasExtendedTimestamp() const { return get24(headerImage) == 0xFFFFFF; }

uint32_t TCChunkStream::imageLength() const { return get24(headerImage + 3); }

uint32_t TCChunkStream::imageStreamId() const {
  return uint32_t(headerImage[7]) | uint32_t(headerImage[8]) << 8 | uint32_t(headerImage[9]) << 16 |
         uint32_t(headerImage[10]) << 24;
}

}  // namespace rtmpclient
