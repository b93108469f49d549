/*
 * Collects integers and raw bytes into a growing buffer, then copies them into a new message of
 * the type fixed at construction.
 */
#include "publish/rtmpclient/TCControlMessage.h"

namespace rtmpclient {

TCControlMessage& TCControlMessage::add(uint32_t value, int size) {
  // Top byte first: add(4096, 2) appends 0x10, 0x00.
  for (int i = size - 1; i >= 0; --i) m_payload.push_back(uint8_t(value >> (8 * i)));
  return *this;
}

TCControlMessage& TCControlMessage::addBytes(const uint8_t* bytes, uint32_t count) {
  m_payload.insert(m_payload.end(), bytes, bytes + count);
  return *this;
}

TCMessage* TCControlMessage::makeMessage() const {
  return TCMessage::createWithPayload(m_type, m_payload.data(), uint32_t(m_payload.size()));
}

}  // namespace rtmpclient
