// Redirects of a rejected connect: followed only to the server's own host or to a server the
// profile names, never from TLS to a plain connection, and the user information (what the
// access module authenticates with) never goes to another host.
#include <gtest/gtest.h>

#include <future>

#include "platform/http/testsupport/TestCertificate.h"
#include "publish/connection/AccessContainer.h"
#include "publish/connection/AccessModuleRegistry.h"
#include "publish/connection/IConnection.h"
#include "publish/connection/KTSInfo.h"
#include "publish/connection/RedirectRule.h"
#include "publish/connection/tests/ScriptedServer.h"
#include "publish/testsupport/RtmptBridge.h"
#include "publish/testsupport/ScriptedRtmpServer.h"

namespace publish {
namespace {

using publishtest::ScriptedRtmpServer;

// This text only describes the rejection; the target URL is passed separately to
// setConnectRejection.
const char* const kRedirect = "[ AccessManager.Redirect ]";
const char* const kNeedsAuth = "[ AccessManager.Reject ] : [ code=403 need auth; authmod=sample ] :";
// 127.0.0.2 is the loopback interface too, under a name that is another host.
const char* const kOtherHost = "127.0.0.2";

TEST(RedirectRuleTest, HostsAndTransports) {
  const std::vector<std::string> allowed = {"rtmp://primary.example/live", "rtmp://Backup.Example:1936/live"};
  const struct {
    const char* from;
    const char* to;
    bool followed;
  } cases[] = {
      {"rtmp://primary.example/live", "rtmp://primary.example:1936/other", true},
      {"rtmp://primary.example/live", "rtmp://PRIMARY.example/live", true},
      {"rtmp://primary.example/live", "rtmp://backup.example/live", true},
      {"rtmp://primary.example/live", "rtmp://elsewhere.example/live", false},
      {"rtmp://primary.example/live", "rtmp://primary.example.elsewhere/live", false},
      {"rtmp://primary.example/live", "not a url", false},
      {"rtmp://primary.example/live", "rtmps://primary.example/live", true},
      {"rtmps://primary.example/live", "rtmps://backup.example/live", true},
      {"rtmps://primary.example/live", "rtmp://primary.example/live", false},
      {"rtmps://primary.example/live", "rtmpt://primary.example/live", false},
      {"rtmps://primary.example/live", "RTMPS://primary.example/live", true},
  };
  // RedirectRefusal returns the reason for refusing, so an empty text means the redirect may be
  // followed.
  for (const auto& c : cases)
    EXPECT_EQ(RedirectRefusal(c.from, c.to, allowed).empty(), c.followed) << c.from << " -> " << c.to;
}

class RedirectTest : public testing::Test {
 protected:
  // The registry is one object for the whole process, so each test lends it the fixture's own
  // container.
  void SetUp() override { AccessModuleRegistry::Instance().SetContainer(&container); }
  // Modules are unloaded while the container still exists. The pointer is then cleared, because
  // the container is destroyed with the fixture and the registry is not.
  void TearDown() override {
    AccessModuleRegistry::Instance().UnloadAll();
    AccessModuleRegistry::Instance().SetContainer(nullptr);
  }

  // The KTSInfo is destroyed on return, so tests check the result, the log and what the servers
  // recorded. The scripted servers answer by themselves, so the call can run on the test's own
  // thread.
  int32_t connect(const std::string& url, const std::string& userInfo = "",
                  std::vector<std::string> namedServers = {}) {
    KTSInfo info(&log, std::move(namedServers));
    return info.Connect(url.c_str(), nullptr, 0, userInfo.c_str());
  }
  // The connects the server received whose text holds part.
  static size_t connectsWith(ScriptedRtmpServer& server, const std::string& part) {
    size_t count = 0;
    for (const std::string& command : server.commands())
      if (command.rfind("connect,", 0) == 0 && command.find(part) != std::string::npos) ++count;
    return count;
  }
  // RecordingLog puts prefixes such as "message:" before its texts, so the part is looked for
  // anywhere in a line.
  bool logged(const std::string& part) {
    for (const std::string& line : log.lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  AccessContainer container{2000};
  RecordingLog log;
};

TEST_F(RedirectTest, ARedirectToTheSameHostIsFollowed) {
  ScriptedRtmpServer first, second;
  first.setConnectRejection(kRedirect, second.url());
  EXPECT_EQ(connect(first.url()), IConnection::kConnected);
  EXPECT_EQ(connectsWith(second, second.url()), 1u);
}

TEST_F(RedirectTest, ARedirectToAnotherHostIsAFailedConnect) {
  ScriptedRtmpServer first, other(kOtherHost);
  first.setConnectRejection(kRedirect, other.url());
  EXPECT_EQ(connect(first.url()), IConnection::kFailed);
  // Zero connections means the refusal came before a socket to the other host was opened.
  EXPECT_EQ(other.connectionCount(), 0);
  EXPECT_TRUE(logged("Redirect to " + other.url() + " not followed")) << testing::PrintToString(log.lines());
}

TEST_F(RedirectTest, ARedirectToAServerOfTheProfileIsFollowed) {
  ScriptedRtmpServer first, backup(kOtherHost);
  first.setConnectRejection(kRedirect, backup.url());
  EXPECT_EQ(connect(first.url(), "", {first.url(), backup.url()}), IConnection::kConnected);
  EXPECT_EQ(connectsWith(backup, backup.url()), 1u);
}

// The test module answers the challenge (with "?auth=ok") only with the URLs its user
// information lists: the server sees that answer only when it got the user information.
TEST_F(RedirectTest, TheUserInformationGoesOnlyToItsOwnHost) {
  for (const bool sameHost : {true, false}) {
    ScriptedRtmpServer first, target(sameHost ? "127.0.0.1" : kOtherHost);
    first.setConnectRejection(kRedirect, target.url());
    target.setConnectRejection(kNeedsAuth);
    // Both URLs are named as servers, so the redirect is followed in both rounds. What differs is
    // whether the user information goes along.
    const int32_t rc = connect(first.url(), target.url() + " " + target.url(), {first.url(), target.url()});
    EXPECT_EQ(rc, IConnection::kRefusedByAccessModule) << "the target keeps rejecting";
    // One connect brings the challenge and at least one more follows it, in both rounds. Only the
    // round on the same host may carry "auth=ok".
    EXPECT_GE(connectsWith(target, target.url()), 2u) << sameHost;
    EXPECT_EQ(connectsWith(target, "auth=ok") > 0, sameHost) << sameHost;
    EXPECT_EQ(connectsWith(first, "auth=ok"), 0u);
  }
}

TEST_F(RedirectTest, ATlsConnectionIsNotRedirectedToAPlainOne) {
  httptest::TestCertificate certificate("127.0.0.1");
  httptest::TrustedCertificate trust(certificate.certificateFile());
  ScriptedRtmpServer first, plain;
  // The bridge takes the TLS side and passes the traffic to first, which therefore sees a connect
  // with the rtmps URL.
  publishtest::RtmptBridge bridge(first.port(), certificate.certificateFile(), certificate.keyFile());
  const std::string url = "rtmps://127.0.0.1:" + std::to_string(bridge.port()) + "/live";
  first.setConnectRejection(kRedirect, plain.url());
  // The target has the same host and is a named server, so the plain transport is the one reason
  // left to refuse it.
  EXPECT_EQ(connect(url, "", {url, plain.url()}), IConnection::kFailed);
  EXPECT_EQ(connectsWith(first, url), 1u) << "the connect went through the tunnel";
  EXPECT_EQ(plain.connectionCount(), 0);
  EXPECT_TRUE(logged("Redirect to " + plain.url() + " not followed")) << testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace publish
