#pragma once
// Logs the answer to DVRGetStreamInfo.
#include "publish/connection/IKTSInfoSink.h"
#include "publish/rtmpclient/INetConnection.h"

namespace publish {

class DVRGetInfoResultHandler final : public rtmpclient::OnResultHandler {
 public:
  explicit DVRGetInfoResultHandler(IKTSInfoSink* owner) : m_owner(owner) {}

  void OnResult(const uint8_t* bytes, uint32_t length) override;
  // Only a failed call is reported.
  void OnError(const char* code, const char* level, const char* description) override;

 private:
  IKTSInfoSink* m_owner;
};

}  // namespace publish
