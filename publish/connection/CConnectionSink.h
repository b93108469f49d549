#pragma once
// Turns a connection's events into log lines that start with the server's role name. Status
// lines are logged only between OnConnected and OnDisconnected.
#include <atomic>
#include <memory>
#include <string>

#include "media/framework/Functor.h"
#include "publish/connection/IConnectionSink.h"

namespace publish {

class CConnectionSink final : public IConnectionSink {
 public:
  using LogCallback = quenmark::functor::Functor<void(const char*)>;

  // log may be null (nothing is logged); the sink keeps a clone.
  CConnectionSink(std::string url, std::string role, const LogCallback* log);

  void OnConnected() override { m_logging = true; }
  void OnDisconnected() override { m_logging = false; }
  void OnNetworkStatus(const char* code, const char* level, const char* description, const char* versionText,
                       const char* url) override;
  void OnNetworkCommand(const char* name, const uint8_t* bytes, uint32_t length, void* retValue) override;
  void OnStreamStatus(const char* stream, const char* code, const char* level, const char* description,
                      const char* details) override;
  void OnStreamCommand(const char* stream, const char* name, const uint8_t* bytes, uint32_t length) override;
  void OnStreamData(const char*, const char*, const uint8_t*, uint32_t) override {}
  void OnStreamMedia(const char*, uint32_t, uint8_t, const uint8_t*, uint32_t) override {}
  void OnServerMessage(const char* text) override;

  const std::string& url() const { return m_url; }
  const std::string& role() const { return m_role; }

 private:
  void LogStatusLine(const std::string& text);
  void Log(const std::string& text);
  std::string StreamPrefix(const char* stream, const char* kind) const;

  const std::string m_url;
  const std::string m_role;
  std::unique_ptr<LogCallback> m_log;
  std::atomic<bool> m_logging{false};
};

}  // namespace publish
