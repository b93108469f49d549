#pragma once
// The handler of a stream's "createStream" call; it deletes itself after the answer.
#include "publish/rtmpclient/INetConnection.h"

namespace rtmpclient {

class KtsNetStream;

class StreamCreate : public OnResultHandler {
 public:
  explicit StreamCreate(KtsNetStream& stream) : m_stream(stream) {}
  void OnResult(const uint8_t* bytes, uint32_t length) override;
  void OnError(const char* code, const char* level, const char* description) override;

 private:
  KtsNetStream& m_stream;
};

}  // namespace rtmpclient
