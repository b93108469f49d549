#pragma once
// One RTMP message in memory. The header is kept as the 11 bytes of an FLV tag header: type,
// 24-bit length, 24-bit timestamp and its high byte, 24-bit stream id, all big-endian.
#include <cstdint>

namespace rtmpclient {

class TCMessage {
 public:
  static constexpr uint32_t kDefaultCapacity = 1024;
  static constexpr int kHeaderSize = 11;

  // Null when the data area cannot be allocated.
  static TCMessage* create(uint32_t capacity = kDefaultCapacity);
  // A message of that type holding a copy of the payload, on stream 0 at time 0.
  static TCMessage* createWithPayload(uint8_t type, const uint8_t* payload, uint32_t length);
  ~TCMessage();
  TCMessage(const TCMessage&) = delete;
  TCMessage& operator=(const TCMessage&) = delete;

  uint8_t type() const { return m_header[0]; }
  void setType(uint8_t type) { m_header[0] = type; }
  uint32_t length() const;
  void setLength(uint32_t length);
  uint32_t timestamp() const;
  void setTimestamp(uint32_t timestamp);
  uint32_t streamId() const;
  void setStreamId(uint32_t streamId);
  const uint8_t* header() const { return m_header; }

  uint32_t capacity() const { return m_capacity; }
  uint8_t* data() { return m_data; }
  const uint8_t* data() const { return m_data; }
  // Keeps min(old capacity, n) bytes of content; false when memory runs out.
  bool resize(uint32_t n);
  // Makes room for n bytes and sets the length to n.
  bool reserve(uint32_t n);
  bool append(const uint8_t* bytes, uint32_t n);
  // 1 video, 0 audio, 2 anything else.
  int mediaClass() const;

  // Link for whatever queue holds the message.
  TCMessage* next = nullptr;

 private:
  TCMessage() = default;

  uint32_t m_capacity = 0;
  uint8_t m_header[kHeaderSize] = {};
  uint8_t* m_data = nullptr;
};

}  // namespace rtmpclient
