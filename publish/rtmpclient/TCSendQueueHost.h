#pragma once
// What a send queue needs of the connection around it.
#include <cstdint>

namespace rtmpclient {

class TCSendQueueHost {
 public:
  virtual ~TCSendQueueHost() = default;
  // The message stream id of the owning stream; 0 for the session's queue.
  virtual uint32_t messageStreamId() = 0;
  // Signals the protocol object's send thread.
  virtual void wakeSendThread() = 0;
  // A buffer-size request (type 24) reached the front of a queue: a change becomes pending for
  // the socket's send buffer or for the protocol object's own.
  virtual void requestBufferSize(bool socketBuffer, int32_t size) = 0;
};

}  // namespace rtmpclient
