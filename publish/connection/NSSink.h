#pragma once
// The callback object of one stream: keeps its status events for the publishing thread and
// logs them.
#include <string>

#include "publish/connection/IConnectionSink.h"
#include "publish/connection/StatusWaiter.h"
#include "publish/rtmpclient/INetStream.h"

namespace publish {

class NSSink final : public rtmpclient::INetStreamSink, public StatusWaiter {
 public:
  NSSink(IConnectionSink* log, std::string name) : m_log(log), m_name(std::move(name)) {}

  void OnStatus(const char* code, const char* level, const char* description, const char* details) override;
  void OnData(const char* handler, const uint8_t* bytes, uint32_t length) override;
  void OnMedia(uint32_t timestamp, uint8_t type, const uint8_t* data, uint32_t length) override;

 private:
  IConnectionSink* m_log;
  const std::string m_name;
};

}  // namespace publish
