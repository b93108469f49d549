#pragma once
// An RTMPT server for the tunnel tests: each "/open/1" opens a TCP connection to an RTMP server
// on the loopback, "/send" relays the request body to it, and every response ("/send", "/idle")
// carries what the server sent since the last one. Plain HTTP, or TLS with a given certificate.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/testsupport/TestHttpServer.h"

namespace publishtest {

class RtmptBridge {
 public:
  // port 0 picks a free one.
  explicit RtmptBridge(int rtmpPort, const std::string& certificateFile = "", const std::string& keyFile = "",
                       int port = 0);
  ~RtmptBridge();
  RtmptBridge(const RtmptBridge&) = delete;
  RtmptBridge& operator=(const RtmptBridge&) = delete;

  int port() const { return m_server->port(); }
  // Stops answering and closes every relayed connection.
  void Stop();
  // The request targets seen so far, in order, as the request lines had them.
  std::vector<std::string> targets();

 private:
  struct Session;
  bool handle(const httptest::TestHttpRequest& request, httptest::TestHttpConnection& connection);
  std::shared_ptr<Session> open();

  int m_rtmpPort;
  std::mutex m_lock;
  std::map<std::string, std::shared_ptr<Session>> m_sessions;
  std::vector<std::string> m_targets;
  int m_nextId = 0;
  std::unique_ptr<httptest::TestHttpServer> m_server;
};

}  // namespace publishtest
