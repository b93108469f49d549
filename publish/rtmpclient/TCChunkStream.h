#pragma once
// The state of one chunk stream id, incoming or outgoing.
#include <cstdint>

#include "publish/rtmpclient/TCMessage.h"

namespace rtmpclient {

// Hands the next message of an outgoing chunk stream to the writer, with its message stream id
// and timestamp; null when there is nothing to send.
using TCDequeueFunction = TCMessage* (*)(void* context, int tag, uint32_t* streamId, uint32_t* timestamp);

struct TCChunkStream {
  static constexpr int kHeaderImageSize = 11;

  ~TCChunkStream() { delete currentMessage; }

  // The 24-bit timestamp field of the header image, or the extended timestamp when it is 0xFFFFFF.
  uint32_t timestampField() const;
  // Sets the field (0xFFFFFF beyond 0xFFFFFE) and the extended timestamp.
  void setTimestampField(uint32_t value);
  bool hasExtendedTimestamp() const;
  uint32_t imageLength() const;
  uint8_t imageType() const { return headerImage[6]; }
  uint32_t imageStreamId() const;

  TCChunkStream* next = nullptr;

  // Outgoing only.
  TCDequeueFunction dequeue = nullptr;
  void* dequeueContext = nullptr;
  int tag = 0;
  uint32_t weight = 0;
  uint32_t served = 0;
  bool skip = false;
  bool remove = false;
  uint32_t messageStreamId = 0;
  uint32_t messageTimestamp = 0;

  TCMessage* currentMessage = nullptr;
  uint32_t transferred = 0;
  uint32_t chunkStreamId = 0;
  // Incoming: the accumulated timestamp; outgoing: that of the last completed message.
  uint32_t runningTimestamp = 0;
  // As on the wire: 3-byte timestamp or delta, 3-byte length, type, 4-byte stream id (little-endian).
  uint8_t headerImage[kHeaderImageSize] = {};
  uint8_t extendedTimestamp[4] = {};
};

}  // namespace rtmpclient
