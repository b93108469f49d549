#pragma once
// What the protocol object delivers to the session above it. Everything but the failed connect
// (send thread) arrives on the receive thread.
#include <cstdint>

#include "publish/rtmpclient/TCMessage.h"

namespace rtmpclient {

class TCProtocolOwner {
 public:
  virtual ~TCProtocolOwner() = default;
  // A status the protocol object raises: the failed connect.
  virtual void onStatus(const char* code, const char* level, const char* description, const char* details) = 0;
  // A message of a stream (non-zero message stream id).
  virtual void onStreamMessage(uint32_t streamId, uint32_t timestamp, uint8_t type, const uint8_t* payload,
                               uint32_t length) = 0;
  // A command (type 20) of the connection (stream 0).
  virtual void onCommand(const TCMessage& message) = 0;
  // A shared-object message (type 19) of the connection.
  virtual void onSharedObject(const TCMessage& message) = 0;
  // Stream Begin, Stream EOF, Stream Dry, Stream Is Recorded.
  virtual void onUserControl(uint16_t event, uint32_t streamId) = 0;
  // The receive loop has ended: the connection is lost or closed.
  virtual void onReceiveEnded() = 0;
};

}  // namespace rtmpclient
