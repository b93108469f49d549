#pragma once
// A publishing connection to one server URL over the RTMP client library.
#include "publish/connection/IConnection.h"
#include "publish/connection/KTSInfo.h"

namespace publish {

class CConnection final : public IConnection {
 public:
  // log is the connection's CConnectionSink; it outlives the connection. namedServers: the URLs
  // of the servers the profile names, whose hosts a redirect may lead to.
  explicit CConnection(IConnectionSink* log, std::vector<std::string> namedServers = {})
      : m_info(log, std::move(namedServers)) {}

  int32_t Connect(const char* url, const uint8_t* arguments, uint32_t length, const char* userInfo) override {
    return m_info.Connect(url, arguments, length, userInfo);
  }
  bool Disconnect() override { return m_info.Disconnect(); }
  bool Publish(const char* name, const char* type, int32_t keyframeFrequency, int32_t totalDatarate) override {
    return m_info.Publish(name, type, keyframeFrequency, totalDatarate);
  }
  bool Unpublish(const char* name) override { return m_info.Unpublish(name); }
  bool CallDVR(const uint8_t* begin, const uint8_t* end, bool set) override { return m_info.CallDVR(begin, end, set); }
  int32_t GetState() override { return m_info.connected(); }
  int32_t GetStreamState(const char* name) override { return m_info.streamState(name); }
  double GetServerVersion() override { return m_info.serverVersion(); }
  std::string& GetServerVersionText(std::string& text) override { return text = m_info.serverVersionText(); }
  StatusList& GetStatusEvents(StatusList& list) override { return list = m_info.statusEvents(); }
  void SetStatusEvents(const StatusList& list) override { m_info.setStatusEvents(list); }
  StatusList& GetStreamEvents(StatusList& list, const char* name) override { return list = m_info.streamEvents(name); }
  void SetStreamEvents(const char* name, const StatusList& list) override { m_info.setStreamEvents(name, list); }
  rtmpclient::INetConnection* GetNetConnection() override { return m_info.netConnection(); }
  rtmpclient::INetStream* GetNetStream(const char* name) override { return m_info.netStream(name); }

 private:
  KTSInfo m_info;
};

}  // namespace publish
