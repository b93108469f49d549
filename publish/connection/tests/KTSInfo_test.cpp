// The publishing connection against scripted servers on loopback: the test reads what the
// client sends and answers as a server would (connect answers, rejections with redirects,
// createStream, publish and unpublish answers).
#include "publish/connection/KTSInfo.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "publish/connection/CConnection.h"
#include "publish/rtmpclient/tests/ClientHarness.h"

namespace publish {
namespace {

using rtmpclient::AmfCommand;
using rtmpclient::AmfObject;
using rtmpclient::AmfValue;
using rtmpclient::ClientHarness;

// A log sink that keeps the lines it is given.
class Log final : public IConnectionSink {
 public:
  void OnConnected() override {}
  void OnDisconnected() override {}
  void OnNetworkStatus(const char* code, const char*, const char*, const char*, const char*) override {
    Add(std::string("net:") + TextOf(code));
  }
  void OnNetworkCommand(const char* name, const uint8_t*, uint32_t, void*) override { Add("call:" + TextOf(name)); }
  void OnStreamStatus(const char* stream, const char* code, const char*, const char*, const char*) override {
    Add("stream:" + TextOf(stream) + ":" + TextOf(code));
  }
  void OnStreamCommand(const char*, const char*, const uint8_t*, uint32_t) override {}
  void OnStreamData(const char*, const char*, const uint8_t*, uint32_t) override {}
  void OnStreamMedia(const char*, uint32_t, uint8_t, const uint8_t*, uint32_t) override {}
  void OnServerMessage(const char* text) override { Add("message:" + TextOf(text)); }

 private:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.push_back(line);
  }
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// One scripted server: the harness's own connection stays idle, only its server and its
// decoding of what arrives are used.
class Server {
 public:
  std::string url() const { return "rtmp://127.0.0.1:" + std::to_string(h.server.port) + "/live"; }
  // The first command starting with prefix, or "" when none came within the time.
  std::string waitFor(const std::string& prefix, int timeoutMs = 5000) {
    std::string found;
    publishtest::WaitUntil(
        [&] {
          for (const std::string& c : h.commands())
            if (c.rfind(prefix, 0) == 0) return found = c, true;
          return false;
        },
        timeoutMs);
    return found;
  }
  void accept(const char* version) {
    AmfCommand answer;
    answer.setResultName();
    answer.setTransactionId(AmfValue::number(1));
    answer.addCommandProperty("obqVer", AmfValue::string(version));
    answer.setStatus("status", "NetConnection.Connect.Success", "Connection succeeded.", nullptr);
    h.send(answer.buildCommand());
  }
  // A rejection carrying a redirect (when one is given), then the close that follows it.
  void reject(const char* description, const char* redirect) {
    AmfObject ex;
    ex.append("code", AmfValue::number(302));
    ex.append("redirect", AmfValue::string(redirect));
    AmfValue exValue;
    exValue.setObject(AmfValue::kObject, &ex);
    AmfCommand answer;
    answer.setErrorName();
    answer.setTransactionId(AmfValue::number(1));
    answer.addCommandProperty("fmsVer", AmfValue::string("FMS/3,5,1,516"));
    answer.addArgumentProperty("level", AmfValue::string("error"));
    answer.addArgumentProperty("code", AmfValue::string("NetConnection.Connect.Rejected"));
    // The client reads the properties by position: the redirect only as the fifth.
    answer.addArgumentProperty("description", AmfValue::string(description));
    answer.addArgumentProperty("description", AmfValue::string(description));
    if (redirect) answer.addArgumentProperty("ex", exValue);
    h.send(answer.buildCommand());
    // The fake server sends what is queued before it looks at the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    h.server.closeConnection();
  }
  // Answers the client's createStream with message stream 1.
  void answerCreateStream() {
    const std::string command = waitFor("0:createStream,");
    ASSERT_FALSE(command.empty());
    AmfCommand answer;
    answer.setResultName();
    answer.setTransactionId(AmfValue::number(std::stod(command.substr(15))));
    answer.addArgument(AmfValue::number(1));
    h.send(answer.buildCommand());
  }
  void streamStatus(const char* level, const char* code) {
    AmfCommand status;
    status.setName("onStatus");
    status.setTransactionId(AmfValue::number(0));
    status.setStatus(level, code, "scripted", nullptr);
    h.send(status.buildCommand(), 1);
  }

  ClientHarness h;
};

TEST(KTSInfoTest, ConnectSendsTheClientVersionAndReadsTheServerVersion) {
  Server server;
  Log log;
  CConnection connection(&log);
  auto connected = std::async(std::launch::async, [&] { return connection.Connect(server.url().c_str(), nullptr, 0, nullptr); });
  const std::string connect = server.waitFor("0:connect,1,");
  EXPECT_NE(connect.find("pyrelVer:LVQE/3.0"), std::string::npos) << connect;
  server.accept("x/3,5,1,516");
  EXPECT_EQ(connected.get(), 0);
  EXPECT_EQ(connection.GetState(), 1);
  EXPECT_DOUBLE_EQ(connection.GetServerVersion(), 3.5);
  std::string text;
  EXPECT_EQ(connection.GetServerVersionText(text), "x/3,5,1,516");
  EXPECT_NE(connection.GetNetConnection(), nullptr);

  EXPECT_TRUE(connection.Disconnect());
  EXPECT_EQ(connection.GetState(), 0);
  EXPECT_EQ(connection.GetServerVersion(), 0);
  EXPECT_EQ(connection.GetServerVersionText(text), "");
  EXPECT_EQ(connection.GetNetConnection(), nullptr);
}

// servers[i] rejects with a redirect to servers[i + 1]; the last one accepts when it is reached.
int32_t ConnectThroughRedirects(std::vector<std::unique_ptr<Server>>& servers, size_t expectedConnects,
                                bool selfRedirect = false) {
  Log log;
  KTSInfo info(&log);
  auto connected = std::async(std::launch::async, [&] { return info.Connect(servers[0]->url().c_str(), nullptr, 0, nullptr); });
  for (size_t i = 0; i < servers.size(); ++i) {
    const bool reached = !servers[i]->waitFor("0:connect,1,", i < expectedConnects ? 5000 : 500).empty();
    EXPECT_EQ(reached, i < expectedConnects) << "server " << i;
    if (!reached) break;
    if (i + 1 < servers.size())
      servers[i]->reject("[ AccessManager.Redirect ]", (selfRedirect ? servers[i] : servers[i + 1])->url().c_str());
    else
      servers[i]->accept("x/1,0,0,0");
  }
  return connected.get();
}

std::vector<std::unique_ptr<Server>> MakeServers(size_t count) {
  std::vector<std::unique_ptr<Server>> servers;
  for (size_t i = 0; i < count; ++i) servers.push_back(std::make_unique<Server>());
  return servers;
}

TEST(KTSInfoTest, FollowsARedirectToASecondServer) {
  auto servers = MakeServers(2);
  EXPECT_EQ(ConnectThroughRedirects(servers, 2), 0);
}

TEST(KTSInfoTest, ARedirectToTheSameUrlIsNotFollowed) {
  auto servers = MakeServers(2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectThroughRedirects(servers, 1, true), IConnection::kRejected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(KTSInfoTest, AChainOfRedirectsEndsAtTheBound) {
  auto servers = MakeServers(KTSInfo::kMaxRedirects + 2);
  EXPECT_EQ(ConnectThroughRedirects(servers, KTSInfo::kMaxRedirects + 1), IConnection::kRejected);
}

TEST(KTSInfoTest, ARejectionWithoutRedirectStands) {
  Server server;
  Log log;
  KTSInfo info(&log);
  auto connected = std::async(std::launch::async, [&] { return info.Connect(server.url().c_str(), nullptr, 0, nullptr); });
  ASSERT_FALSE(server.waitFor("0:connect,1,").empty());
  server.reject("[ AccessManager.Reject ] : [ code=403 need auth; authmod=sample ] :", nullptr);
  EXPECT_EQ(connected.get(), IConnection::kRejected);
  EXPECT_EQ(info.connected(), 0);
  EXPECT_EQ(info.netConnection(), nullptr);
}

// A connection to a scripted server that has accepted it.
struct ConnectedServer {
  ConnectedServer() {
    auto connected = std::async(std::launch::async, [&] { return connection.Connect(server.url().c_str(), nullptr, 0, nullptr); });
    EXPECT_FALSE(server.waitFor("0:connect,1,").empty());
    server.accept("x/3,5,1,516");
    EXPECT_EQ(connected.get(), 0);
  }
  // Publishes name, answers the createStream, checks the publish name sent and answers it.
  bool publish(const char* name, const char* sentName, const char* level, const char* code) {
    auto published = std::async(std::launch::async, [&] { return connection.Publish(name, "live", 5, 700); });
    server.answerCreateStream();
    const std::string sent = server.waitFor("1:publish,");
    EXPECT_EQ(sent, std::string("1:publish,0,null,") + sentName + ",live");
    if (code) server.streamStatus(level, code);
    return published.get();
  }

  Server server;
  Log log;
  CConnection connection{&log};
};

TEST(KTSInfoTest, PublishAnswers) {
  const struct {
    const char* level;
    const char* code;
    bool published;
  } cases[] = {
      {"status", "NetStream.Publish.Start", true},
      {"error", "NetStream.Publish.BadName", false},
      {"status", "NetStream.Record.NoAccess", false},
      // An answer at level "error" is a failure whatever its code.
      {"error", "NetStream.Publish.Denied", false},
      {"status", "NetStream.Publish.Other", true},
  };
  for (const auto& c : cases) {
    ConnectedServer s;
    EXPECT_EQ(s.publish("show", "show?videoKeyframeFrequency=5&totalDatarate=700", c.level, c.code),
              c.published)
        << c.code;
    EXPECT_EQ(s.connection.GetStreamState("show"), c.published ? 0 : 1) << c.code;
    EXPECT_EQ(s.connection.GetNetStream("show") != nullptr, c.published) << c.code;
    const std::vector<std::string> commands = s.server.h.commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[1], "0:releaseStream,2,null,show");
    EXPECT_EQ(commands[2], "0:FCPublish,3,null,show");
  }
}

TEST(KTSInfoTest, PublishAndUnpublishANameWithAQuery) {
  ConnectedServer s;
  auto& connection = s.connection;
  auto& server = s.server;
  ASSERT_TRUE(s.publish("show?a=1", "show?a=1&videoKeyframeFrequency=5&totalDatarate=700", "status",
                      "NetStream.Publish.Start"));
  auto unpublished = std::async(std::launch::async, [&] { return connection.Unpublish("show?a=1"); });
  ASSERT_FALSE(server.waitFor("0:FCUnpublish,").empty());
  server.streamStatus("status", "NetStream.Unpublish.Success");
  EXPECT_TRUE(unpublished.get());
  EXPECT_EQ(connection.GetStreamState("show?a=1"), 1);
  EXPECT_FALSE(connection.Unpublish("show?a=1"));
}

TEST(KTSInfoTest, ConnectionEventsStayForThePoll) {
  ConnectedServer s;
  auto& connection = s.connection;
  StatusList events;
  connection.GetStatusEvents(events);
  EXPECT_TRUE(events.empty());
  s.server.h.server.closeConnection();
  ASSERT_TRUE(publishtest::WaitUntil([&] { return !connection.GetStatusEvents(events).empty(); }));
  EXPECT_EQ(events.front().code, "NetConnection.Connect.Closed");
  connection.SetStatusEvents({});
  EXPECT_TRUE(connection.GetStatusEvents(events).empty());
}

}  // namespace
}  // namespace publish
