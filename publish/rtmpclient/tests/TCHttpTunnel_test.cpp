// The HTTP tunnel against a scripted HTTP server of the test: the open response, the request
// paths with their sequence numbers, the poll interval and the idle poll, the end of the tunnel,
// and a connection over TLS to a certificate the client must not accept.
#include "publish/rtmpclient/TCHttpTunnel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/testsupport/TestCertificate.h"
#include "platform/http/testsupport/TestHttpServer.h"
#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/tests/RecordingSinks.h"
#include "publish/testsupport/RtmptBridge.h"

namespace rtmpclient {
namespace {

using httptest::TestHttpConnection;
using httptest::TestHttpRequest;
using httptest::TestHttpServer;
using Clock = std::chrono::steady_clock;

class RecordingOwner : public TCTunnelOwner {
 public:
  void RequestIdlePoll() override {
    std::lock_guard<std::mutex> hold(lock);
    idlePolls.push_back(Clock::now());
  }
  void Wake() override {}
  std::mutex lock;
  std::vector<Clock::time_point> idlePolls;
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A server that opens with the given answer and answers every later request with reply.
struct ScriptedTunnelServer {
  ScriptedTunnelServer(std::string openAnswer, std::vector<uint8_t> reply)
      : server([this, openAnswer, reply](const TestHttpRequest& request, TestHttpConnection& connection) {
          {
            std::lock_guard<std::mutex> hold(lock);
            targets.push_back(request.target);
          }
          return connection.Respond(200, request.target == "/open/1" ? Bytes(openAnswer) : reply);
        }) {}
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> hold(lock);
    return targets;
  }
  std::mutex lock;
  std::vector<std::string> targets;
  TestHttpServer server;
};

struct OpenCase {
  const char* name;
  std::string answer;
  bool opens;
};

class TunnelOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(TunnelOpen, TakesTheSessionIdUpToTheNewline) {
  ScriptedTunnelServer server(GetParam().answer, {1});
  RecordingOwner owner;
  TCHttpTunnel tunnel(owner);
  EXPECT_EQ(tunnel.Open("127.0.0.1", server.server.port(), false), GetParam().opens);
  EXPECT_EQ(tunnel.isOpen(), GetParam().opens);
  EXPECT_EQ(tunnel.Send(reinterpret_cast<const uint8_t*>("x"), 1), GetParam().opens ? 1 : -1);
}

INSTANTIATE_TEST_SUITE_P(Answers, TunnelOpen,
                         ::testing::ValuesIn(std::vector<OpenCase>{
                             {"ShortId", "ab12\n", true},
                             {"ThirtyTwoCharacters", std::string(32, 'f') + "\n", true},
                             {"EmptyId", "\n", false},
                             {"NoNewlineWithin32", std::string(33, 'f') + "\n", false},
                             {"BodyEndsWithoutNewline", "abc", false},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TCHttpTunnel, RequestsCountFromZeroAfterTheOpen) {
  ScriptedTunnelServer server("sid\n", {1});
  RecordingOwner owner;
  TCHttpTunnel tunnel(owner);
  ASSERT_TRUE(tunnel.Open("127.0.0.1", server.server.port(), false));
  const uint8_t data[] = {3, 0, 0, 0};
  EXPECT_EQ(tunnel.Send(data, 4), 4);
  uint8_t buffer[16];
  // An answer of only its poll byte carries nothing: the receive waits on, until cancelled.
  tunnel.Cancel();
  EXPECT_EQ(tunnel.Receive(buffer, sizeof buffer), -1);
  tunnel.Close();
  const std::vector<std::string> expected{"/open/1", "/send/sid/0", "/close/sid/1"};
  EXPECT_EQ(server.seen(), expected);
}

// A tunnel opened to a server answering every send with reply, after one send.
struct SentTunnel {
  explicit SentTunnel(std::vector<uint8_t> reply) : server("sid\n", std::move(reply)), tunnel(owner) {
    const uint8_t data[] = {1};
    sent = tunnel.Open("127.0.0.1", server.server.port(), false) && tunnel.Send(data, 1) == 1;
  }
  ScriptedTunnelServer server;
  RecordingOwner owner;
  TCHttpTunnel tunnel;
  bool sent = false;
};

// Realtime: the idle poll timer in wall time; run few at a time, a timer wakes well within the window.
TEST(TCHttpTunnel, APollByteOf9GivesIdlePollsAfter128Milliseconds) {
  SentTunnel t({0x09, 'a', 'b'});
  ASSERT_TRUE(t.sent);
  TCHttpTunnel& tunnel = t.tunnel;
  RecordingOwner& owner = t.owner;
  uint8_t buffer[16];
  ASSERT_EQ(tunnel.Receive(buffer, sizeof buffer), 2);
  const auto began = Clock::now();
  EXPECT_EQ(tunnel.pollInterval(), 128u);
  EXPECT_EQ(buffer[0], 'a');
  // Nothing more is pending: the next receive asks for an idle poll once 128 ms have passed.
  std::thread cancel([&tunnel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    tunnel.Cancel();
  });
  EXPECT_EQ(tunnel.Receive(buffer, sizeof buffer), -1);
  cancel.join();
  std::lock_guard<std::mutex> hold(owner.lock);
  ASSERT_FALSE(owner.idlePolls.empty());
  EXPECT_GE(owner.idlePolls.front() - began, std::chrono::milliseconds(100));
  EXPECT_LT(owner.idlePolls.front() - began, std::chrono::milliseconds(250));
}

TEST(TCHttpTunnel, AnEvenFirstByteEndsTheTunnel) {
  SentTunnel t({0x02, 'x'});
  ASSERT_TRUE(t.sent);
  uint8_t buffer[16];
  EXPECT_EQ(t.tunnel.Receive(buffer, sizeof buffer), -1);
}

struct CertificateCase {
  const char* name;
  const char* certifiedName;
  bool trusted;
};

class TunnelCertificate : public ::testing::TestWithParam<CertificateCase> {};

// The connection reports a failed connect: no dialog, no way to accept the certificate.
TEST_P(TunnelCertificate, RefusedCertificateFailsTheConnect) {
  httptest::TestCertificate certificate(GetParam().certifiedName);
  httptest::TestCertificate other("127.0.0.1");
  httptest::TrustedCertificate trust(GetParam().trusted ? certificate.certificateFile() : other.certificateFile());
  publishtest::RtmptBridge bridge(1, certificate.certificateFile(), certificate.keyFile());
  RecordingConnectionSink sink;
  INetConnection* connection = nullptr;
  IKTCreateNetConnection(&connection, &sink);
  const std::string url = "rtmps://127.0.0.1:" + std::to_string(bridge.port()) + "/live";
  connection->connect(url.c_str(), nullptr, 0);
  EXPECT_EQ(sink.waitFor("NetConnection.Connect."), "NetConnection.Connect.Failed|error|Connection failed|host:127.0.0.1 port:" +
                                                       std::to_string(bridge.port()) + "|(null)");
  EXPECT_TRUE(bridge.targets().empty());
  IKTDestroyNetConnection(connection);
}

INSTANTIATE_TEST_SUITE_P(Certificates, TunnelCertificate,
                         ::testing::ValuesIn(std::vector<CertificateCase>{
                             {"Untrusted", "127.0.0.1", false},
                             {"ForAnotherHost", "other.example", true},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rtmpclient
