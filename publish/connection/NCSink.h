#pragma once
// The callback object of one net connection: keeps its status events for the connecting
// thread and logs them.
#include "publish/connection/IConnectionSink.h"
#include "publish/connection/StatusWaiter.h"
#include "publish/rtmpclient/INetConnection.h"

namespace publish {

class NCSink final : public rtmpclient::INetConnectionSink, public StatusWaiter {
 public:
  explicit NCSink(IConnectionSink* log) : m_log(log) {}

  void OnStatus(const char* code, const char* level, const char* description, const char* versionText,
                const char* redirect) override;
  // Logged only; the library answers the call.
  void OnCall(const char* method, const uint8_t* bytes, uint32_t length, rtmpclient::IRetValue* retValue) override;

 private:
  IConnectionSink* m_log;
};

}  // namespace publish
