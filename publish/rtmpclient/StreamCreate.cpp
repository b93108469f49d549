/*
 * Relays the "createStream" answer to the stream and deletes itself last, since the stream only
 * forgets the call and leaves its handler alive.
 */
#include "publish/rtmpclient/StreamCreate.h"

#include "publish/rtmpclient/KtsNetStream.h"

namespace rtmpclient {

void StreamCreate::OnResult(const uint8_t* bytes, uint32_t length) {
  m_stream.onCreated(bytes, length);
  delete this;
}

void StreamCreate::OnError(const char* code, const char* level, const char* description) {
  m_stream.onCreateFailed(code, level, description);
  delete this;
}

}  // namespace rtmpclient
