// The publishing connection against scripted servers on loopback: connect, redirects,
// publish and unpublish answers, the events the poll reads.
#include "publish/connection/KTSInfo.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "publish/connection/CConnection.h"
#include "publish/connection/tests/ScriptedServer.h"

namespace publish {
namespace {

// Connect blocks until the server answers, so it runs through std::async while the test thread
// plays the server. The version text "x/3,5,1,516" comes back as the number 3.5 and unchanged as
// text.
TEST(KTSInfoTest, ConnectSendsTheClientVersionAndReadsTheServerVersion) {
  ScriptedServer server;
  RecordingLog log;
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

  // Disconnect puts back the unconnected values: state 0, version 0, empty version text and no net
  // connection.
  EXPECT_TRUE(connection.Disconnect());
  EXPECT_EQ(connection.GetState(), 0);
  EXPECT_EQ(connection.GetServerVersion(), 0);
  EXPECT_EQ(connection.GetServerVersionText(text), "");
  EXPECT_EQ(connection.GetNetConnection(), nullptr);
}

// servers[i] rejects with a redirect to servers[i + 1]; the last one accepts when it is reached.
int32_t ConnectThroughRedirects(std::vector<std::unique_ptr<ScriptedServer>>& servers, size_t expectedConnects,
                                bool selfRedirect = false) {
  RecordingLog log;
  KTSInfo info(&log);
  auto connected = std::async(std::launch::async, [&] { return info.Connect(servers[0]->url().c_str(), nullptr, 0, nullptr); });
  for (size_t i = 0; i < servers.size(); ++i) {
    // A server that should be reached gets 5 seconds. One that should stay unreached is watched
    // for only 500 ms, which keeps the negative check short.
    const bool reached = !servers[i]->waitFor("0:connect,1,", i < expectedConnects ? 5000 : 500).empty();
    EXPECT_EQ(reached, i < expectedConnects) << "server " << i;
    // The servers after an unreached one can only be reached through it, so there is nothing left
    // to wait for.
    if (!reached) break;
    if (i + 1 < servers.size())
      servers[i]->reject("[ AccessManager.Redirect ]", (selfRedirect ? servers[i] : servers[i + 1])->url().c_str());
    else
      servers[i]->accept("x/1,0,0,0");
  }
  return connected.get();
}

TEST(KTSInfoTest, FollowsARedirectToASecondServer) {
  auto servers = MakeServers(2);
  EXPECT_EQ(ConnectThroughRedirects(servers, 2), 0);
}

TEST(KTSInfoTest, ARedirectToTheSameUrlIsNotFollowed) {
  auto servers = MakeServers(2);
  // The time limit catches a client that keeps trying its own URL. The span includes the 500 ms
  // watch on the second server.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectThroughRedirects(servers, 1, true), IConnection::kRejected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(KTSInfoTest, AChainOfRedirectsEndsAtTheBound) {
  // The first connect plus kMaxRedirects followed redirects reach kMaxRedirects + 1 servers. With
  // a bound of 3 that makes five servers and four connects: the fourth server redirects once more
  // and the fifth sees nothing.
  auto servers = MakeServers(KTSInfo::kMaxRedirects + 2);
  EXPECT_EQ(ConnectThroughRedirects(servers, KTSInfo::kMaxRedirects + 1), IConnection::kRejected);
}

TEST(KTSInfoTest, ARejectionWithoutRedirectStands) {
  ScriptedServer server;
  RecordingLog log;
  KTSInfo info(&log);
  auto connected = std::async(std::launch::async, [&] { return info.Connect(server.url().c_str(), nullptr, 0, nullptr); });
  ASSERT_FALSE(server.waitFor("0:connect,1,").empty());
  // With a null redirect the answer carries no ex property, so there is nothing to follow and the
  // caller gets the plain rejection.
  server.reject("[ AccessManager.Reject ] : [ code=403 need auth; authmod=sample ] :", nullptr);
  EXPECT_EQ(connected.get(), IConnection::kRejected);
  EXPECT_EQ(info.connected(), 0);
  EXPECT_EQ(info.netConnection(), nullptr);
}

// A connection to a scripted server that has accepted it.
struct ConnectedServer {
  // EXPECT is used here and in publish because a fatal ASSERT returns without a value, which
  // neither a constructor nor a bool function permits.
  ConnectedServer() {
    auto connected = std::async(std::launch::async, [&] { return connection.Connect(server.url().c_str(), nullptr, 0, nullptr); });
    EXPECT_FALSE(server.waitFor("0:connect,1,").empty());
    server.accept("x/3,5,1,516");
    EXPECT_EQ(connected.get(), 0);
  }
  // Publishes name, answers the createStream, checks the publish name sent and answers it.
  bool publish(const char* name, const char* sentName, const char* level, const char* code) {
    // Publish waits for two answers, createStream and then the publish status. The first one
    // assigns message stream 1, which is why the publish is looked for under "1:".
    auto published = std::async(std::launch::async, [&] { return connection.Publish(name, "live", 5, 700); });
    server.answerCreateStream();
    const std::string sent = server.waitFor("1:publish,");
    EXPECT_EQ(sent, std::string("1:publish,0,null,") + sentName + ",live");
    if (code) server.streamStatus(level, code);
    return published.get();
  }

  // Members are destroyed in reverse order, so the connection goes first, while the log it points
  // to and the server still exist.
  ScriptedServer server;
  RecordingLog log;
  CConnection connection{&log};
};

TEST(KTSInfoTest, PublishAnswers) {
  // Code and level both count: NoAccess fails even at level "status", while the code Other passes
  // at that level.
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
    // Guards the indexing below. Index 0 is the connect with transaction id 1; the next two carry
    // ids 2 and 3 and the bare name, without the query that the publish gets.
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[1], "0:releaseStream,2,null,show");
    EXPECT_EQ(commands[2], "0:FCPublish,3,null,show");
  }
}

TEST(KTSInfoTest, PublishAndUnpublishANameWithAQuery) {
  ConnectedServer s;
  auto& connection = s.connection;
  auto& server = s.server;
  // The name already has a query, so the settings are joined with "&" where a bare name gets "?".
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
  // A successful connect must leave no event, because PollConnections in the connection manager
  // closes a connected connection when it finds one waiting.
  EXPECT_TRUE(events.empty());
  s.server.h.server.closeConnection();
  ASSERT_TRUE(publishtest::WaitUntil([&] { return !connection.GetStatusEvents(events).empty(); }));
  EXPECT_EQ(events.front().code, "NetConnection.Connect.Closed");
  connection.SetStatusEvents({});
  EXPECT_TRUE(connection.GetStatusEvents(events).empty());
}

}  // namespace
}  // namespace publish
