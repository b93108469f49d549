#pragma once
// The publishing connection's inside: drives the RTMP client library in a blocking style. Each
// request is issued on the library and the calling thread waits for the status that answers it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "publish/connection/AccessContainer.h"
#include "publish/connection/DVRGetInfoResultHandler.h"
#include "publish/connection/IConnectionSink.h"
#include "publish/connection/IKTSInfoSink.h"
#include "publish/connection/NCSink.h"
#include "publish/connection/NSSink.h"
#include "publish/connection/StatusRecord.h"

namespace publish {

class KTSInfo final : public IKTSInfoSink {
 public:
  static constexpr DWORD kConnectWaitMs = 60000;
  static constexpr DWORD kPublishWaitMs = 25000;
  static constexpr DWORD kUnpublishWaitMs = 5000;
  // Redirects followed within one Connect: two servers redirecting to each other must not
  // keep the caller forever.
  static constexpr int kMaxRedirects = 3;
  // Connect attempts within one access-module flow: a server that keeps rejecting must not
  // keep the caller forever either.
  static constexpr int kMaxAccessAttempts = 4;

  // namedServers: the URLs of the servers the profile names; a redirect may lead to their hosts.
  explicit KTSInfo(IConnectionSink* log, std::vector<std::string> namedServers = {});
  ~KTSInfo() override;
  KTSInfo(const KTSInfo&) = delete;
  KTSInfo& operator=(const KTSInfo&) = delete;

  int32_t Connect(const char* url, const uint8_t* arguments, uint32_t length, const char* userInfo);
  // One connect attempt; a rejection's record goes to status.
  int32_t ConnectOnce(const char* url, const uint8_t* arguments, uint32_t length, StatusRecord& status);
  bool Disconnect();
  bool Publish(const char* name, const char* type, int32_t keyframeFrequency, int32_t totalDatarate);
  bool Unpublish(const char* name);
  bool CallDVR(const uint8_t* begin, const uint8_t* end, bool set);

  int32_t connected() const { return m_connected; }
  int32_t streamState(const char* name) const { return m_streams.count(name) ? 0 : 1; }
  double serverVersion() const { return m_serverVersion; }
  const std::string& serverVersionText() const { return m_serverVersionText; }
  StatusList statusEvents();
  void setStatusEvents(const StatusList& list);
  StatusList streamEvents(const char* name);
  void setStreamEvents(const char* name, const StatusList& list);
  rtmpclient::INetConnection* netConnection() const { return m_netConnection; }
  rtmpclient::INetStream* netStream(const char* name) const;

  void OnMessage(const char* text) override { m_log->OnServerMessage(text); }
  void OnStatus(const char* code, const char* level, const char* description) override {
    m_log->OnNetworkStatus(code, level, description, nullptr, nullptr);
  }

 private:
  // The answers to releaseStream, FCPublish and FCUnpublish are read and dropped.
  class MyResultHandler final : public rtmpclient::OnResultHandler {
   public:
    void OnResult(const uint8_t* bytes, uint32_t length) override;
    void OnError(const char*, const char*, const char*) override {}
  };

  struct Stream {
    rtmpclient::INetStream* stream = nullptr;
    std::unique_ptr<NSSink> sink;
    bool pending = true;
  };

  // The connect steered by the adaptor of the module a rejection named.
  int32_t ConnectWithAdaptor(const char* url, const uint8_t* arguments, uint32_t length,
                             ILvqeAccessAdaptor* adaptor, AccessContainer* container, const char* userInfo);
  // A call with the stream name as its one argument.
  void CallWithName(const char* method, const char* name);
  void DestroyNetConnection();

  rtmpclient::INetConnection* m_netConnection = nullptr;
  std::unique_ptr<NCSink> m_connectionEvents;
  IConnectionSink* m_log;
  std::vector<std::string> m_namedServers;
  MyResultHandler m_resultHandler;
  std::unique_ptr<DVRGetInfoResultHandler> m_dvrInfoHandler;
  std::map<std::string, Stream> m_streams;
  int32_t m_connected = 0;
  double m_serverVersion = 0;
  std::string m_serverVersionText;
};

}  // namespace publish
