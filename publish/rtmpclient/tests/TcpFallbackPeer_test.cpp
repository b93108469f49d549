// "rtmp://" without a port tries TCP 1935, then 443, then 80, then the HTTP tunnel on 80;
// "rtmps://" without a port is the tunnel over TLS on 443. Fixed ports need a network of the
// test's own (OwnNetwork.h), where nginx or the bridge listens on 443 or 80 alone; the test is
// skipped where no namespace can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/http/testsupport/TestCertificate.h"
#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/tests/RecordingSinks.h"
#include "publish/testsupport/OwnNetwork.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/RtmptBridge.h"

namespace rtmpclient {
namespace {

using publishtest::RtmpServerPeer;

// The connect outcome of the URL (no port in it).
std::string ConnectOutcome(const char* url) {
  RecordingConnectionSink sink;
  INetConnection* connection = nullptr;
  IKTCreateNetConnection(&connection, &sink);
  connection->connect(url, nullptr, 0);
  const std::string status = sink.waitFor("NetConnection.Connect.", 20000);
  IKTDestroyNetConnection(connection);
  return status;
}

// The connect outcome of rtmp://127.0.0.1/live with nginx on port (0: nothing listening).
std::string ConnectWithoutPort(int port) {
  std::unique_ptr<RtmpServerPeer> server;
  if (port) {
    server = std::make_unique<RtmpServerPeer>(RtmpServerPeer::Kind::kNginx, 0, port);
    if (!server->start()) return "nginx does not start on " + std::to_string(port);
  }
  return ConnectOutcome("rtmp://127.0.0.1/live");
}

TEST(TcpFallbackPeerTest, RtmpWithoutAPortFallsBackTo443And80ThenTheTunnel) {
  if (!publishtest::InOwnNetwork()) {
    if (!publishtest::OwnNetworkPossible()) GTEST_SKIP() << "no user and network namespace here";
    const std::string out = publishtest::RunThisTestInOwnNetwork();
    EXPECT_NE(out.find("rc=0\n"), std::string::npos) << out;
    return;
  }
  for (int port : {443, 80}) {
    const std::string status = ConnectWithoutPort(port);
    EXPECT_EQ(status.substr(0, status.find('|')), "NetConnection.Connect.Success") << port << ": " << status;
  }
  // Nothing listening: the failure names the first port tried.
  EXPECT_EQ(ConnectWithoutPort(0), "NetConnection.Connect.Failed|error|Connection failed|host:127.0.0.1 port:1935|(null)");
  // The last step, the tunnel on port 80, reaches a bridge to nginx through the proxy setting.
  RtmpServerPeer server(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(server.start());
  publishtest::RtmptBridge bridge(server.port());
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(bridge.port())).c_str(), 1);
  const std::string status = ConnectWithoutPort(0);
  unsetenv("http_proxy");
  EXPECT_EQ(status.substr(0, status.find('|')), "NetConnection.Connect.Success") << status;
  const std::vector<std::string> targets = bridge.targets();
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets.front(), "http://127.0.0.1:80/open/1");

  // "rtmps://" without a port: the tunnel over TLS on 443, the certificate checked.
  httptest::TestCertificate certificate("127.0.0.1");
  httptest::TrustedCertificate trust(certificate.certificateFile());
  publishtest::RtmptBridge secure(server.port(), certificate.certificateFile(), certificate.keyFile(), 443);
  ASSERT_EQ(secure.port(), 443);
  const std::string secureStatus = ConnectOutcome("rtmps://127.0.0.1/live");
  EXPECT_EQ(secureStatus.substr(0, secureStatus.find('|')), "NetConnection.Connect.Success") << secureStatus;
  const std::vector<std::string> secureTargets = secure.targets();
  ASSERT_FALSE(secureTargets.empty());
  EXPECT_EQ(secureTargets.front(), "/open/1");
}

}  // namespace
}  // namespace rtmpclient

