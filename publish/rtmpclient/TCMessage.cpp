/*
 * Holds a message as a big-endian header plus a separately allocated data area. The length lives
 * in the header and is independent of the capacity: create leaves it 0, resize does not touch it,
 * reserve and append set it.
 */
#include "publish/rtmpclient/TCMessage.h"

#include <cstring>
#include <new>

namespace rtmpclient {

namespace {

// The data area ends in 4 zero bytes past the capacity, so a short control payload reads as 0.
constexpr uint32_t kSlack = 4;

uint32_t get24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

void put24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}

}  // namespace

TCMessage* TCMessage::create(uint32_t capacity) {
  auto* message = new (std::nothrow) TCMessage;
  if (!message) return nullptr;
  if (!message->resize(capacity)) {
    delete message;
    return nullptr;
  }
  return message;
}

TCMessage* TCMessage::createWithPayload(uint8_t type, const uint8_t* payload, uint32_t length) {
  TCMessage* message = create(length);
  if (!message) return nullptr;
  message->setType(type);
  // Needs no allocation, and so no check: create already gave the data area this capacity.
  message->append(payload, length);
  return message;
}

TCMessage::~TCMessage() { delete[] m_data; }

uint32_t TCMessage::length() const { return get24(m_header + 1); }
void TCMessage::setLength(uint32_t length) { put24(m_header + 1, length); }
// The high byte is stored last: 0x01020304 is kept as 02 03 04 01.
uint32_t TCMessage::timestamp() const { return get24(m_header + 4) | uint32_t(m_header[7]) << 24; }

void TCMessage::setTimestamp(uint32_t timestamp) {
  put24(m_header + 4, timestamp);
  m_header[7] = uint8_t(timestamp >> 24);
}

uint32_t TCMessage::streamId() const { return get24(m_header + 8); }
void TCMessage::setStreamId(uint32_t streamId) { put24(m_header + 8, streamId); }

bool TCMessage::resize(uint32_t n) {
  auto* data = new (std::nothrow) uint8_t[size_t(n) + kSlack];
  // On failure the old data and capacity remain.
  if (!data) return false;
  const uint32_t keep = n < m_capacity ? n : m_capacity;
  if (keep) std::memcpy(data, m_data, keep);
  // Clears the grown part and the slack together: from capacity 4 to 10, bytes 4 to 13 become 0.
  std::memset(data + keep, 0, size_t(n) + kSlack - keep);
  delete[] m_data;
  m_data = data;
  m_capacity = n;
  return true;
}

// Grows to exactly n, so appends past the capacity reallocate each time; a smaller n just shortens
// the length.
bool TCMessage::reserve(uint32_t n) {
  if (m_capacity < n && !resize(n)) return false;
  setLength(n);
  return true;
}

bool TCMessage::append(const uint8_t* bytes, uint32_t n) {
  const uint32_t at = length();
  if (!reserve(at + n)) return false;
  if (n) std::memcpy(m_data + at, bytes, n);
  return true;
}

int TCMessage::mediaClass() const {
  switch (type()) {
    case 9:
      return 1;
    case 8:
      return 0;
    default:
      return 2;
  }
}

}  // namespace rtmpclient
