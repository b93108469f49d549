#pragma once
// What the connection manager reports to its owner (the output manager).
//
// OnConnectionClosed, OnStreamPublished and OnReconnectEnded arrive without any of the
// manager's locks held, so the owner may call back into the manager from them. A stream handed
// to OnStreamPublished may have been closed again by another thread before the report arrives:
// the owner checks it against GetNetStream before it writes to it. OnLog and OnStateChanged may
// come with the manager's locks held and must not wait for a thread that calls into it.
#include <string>

#include "publish/rtmpclient/INetStream.h"

namespace publish {

class IConnectionManagerSink {
 public:
  virtual ~IConnectionManagerSink() = default;
  virtual void OnLog(const char* text) = 0;
  // Before the server's streams stop.
  virtual void OnConnectionClosed(const char* url) = 0;
  virtual void OnStreamPublished(const char* url, const char* name, rtmpclient::INetStream* stream,
                                 bool republish) = 0;
  virtual void OnStateChanged() = 0;
  virtual void OnReconnectEnded(std::string url, bool reconnectionDisabled) = 0;
};

}  // namespace publish
