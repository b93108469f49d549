#pragma once
// Builds the payload of a protocol control message from big-endian integers.
#include <cstdint>
#include <vector>

#include "publish/rtmpclient/TCMessage.h"

namespace rtmpclient {

class TCControlMessage {
 public:
  explicit TCControlMessage(uint8_t type) : m_type(type) {}

  // Appends value as size (1, 2 or 4) bytes.
  TCControlMessage& add(uint32_t value, int size);
  TCControlMessage& addBytes(const uint8_t* bytes, uint32_t count);
  // A new message on stream 0 at time 0; null when memory runs out.
  TCMessage* makeMessage() const;

 private:
  uint8_t m_type;
  std::vector<uint8_t> m_payload;
};

}  // namespace rtmpclient
