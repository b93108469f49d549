// The connection manager against scripted servers, with seconds made short: tables, publish,
// the poll seeing a drop, the reconnect policies, "reconnect now", DVR commands, buffer modes,
// and no deadlock with an owner that calls back into the manager under a lock of its own.
#include "publish/connectionmanager/ConnectionManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "publish/connectionmanager/tests/RecordingOwner.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/ScriptedRtmpServer.h"

namespace publish {
namespace {

using publishtest::ScriptedRtmpServer;
using publishtest::WaitUntil;

class ConnectionManagerTest : public testing::Test {
 protected:
  // One tick lasts tickMs milliseconds and plays the part of a second in the reconnect policies,
  // so an interval of 2 takes about 40 ms at the default of 20.
  explicit ConnectionManagerTest(DWORD tickMs = 20) : ticks(tickMs) {}

  void SetUp() override {
    manager = std::make_unique<ConnectionManager>(&owner, &ticks);
    manager->SetServers({{primary.url(), "Primary", "", {}}, {backup.url(), "Backup", "", {}}});
    // The two lists pair by index: "a" goes with {25, 800} and "b?x=1" with {50, 400}, on both
    // servers.
    for (const std::string& url : {primary.url(), backup.url()})
      manager->SetStreams(url, {"a", "b?x=1"}, {{25, 800}, {50, 400}});
  }
  // The manager was handed raw pointers to ticks and owner, so it has to go while they still
  // exist.
  void TearDown() override { manager.reset(); }

  ReconnectPolicy policy(bool limited, int32_t attempts, int32_t interval) {
    ReconnectPolicy p;
    p.limited = limited;
    p.attempts = attempts;
    p.interval = interval;
    return p;
  }
  // Connects both, publishes on the primary.
  void startPublishing() {
    // A failed ASSERT leaves just this helper, not the test that called it; the caller then runs
    // on with the failure recorded.
    ASSERT_TRUE(manager->ConnectServers());
    ASSERT_TRUE(manager->PublishStreams(primary.url()));
    ASSERT_EQ(manager->GetStreamState(primary.url(), "a"), 0);
  }
  // Returns the matching commands in the order the server lists them. The prefix has to stand at
  // position 0, so "publish," does not pick up "FCUnpublish,", which contains the same text
  // further on.
  std::vector<std::string> commandsWith(ScriptedRtmpServer& server, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& c : server.commands())
      if (c.rfind(prefix, 0) == 0) found.push_back(c);
    return found;
  }

  ScriptedRtmpServer primary, backup;
  FastTicks ticks;
  RecordingOwner owner;
  // Declared last, so that even without TearDown it would be destroyed before the servers, ticks
  // and owner above it.
  std::unique_ptr<ConnectionManager> manager;
};

TEST_F(ConnectionManagerTest, TablesFollowConnectPublishAndDisconnect) {
  const std::string url = primary.url();
  // The two state codes run in opposite directions: 0 is a server that is not connected but a
  // stream that is published. An unknown URL or name therefore reads as server 0 and stream 1, the
  // idle value of both.
  EXPECT_EQ(manager->GetServerState("rtmp://unknown/live"), 0);
  EXPECT_EQ(manager->GetStreamState("rtmp://unknown/live", "a"), 1);
  EXPECT_EQ(manager->GetStreamState(url, "unknown"), 1);
  EXPECT_FALSE(manager->ConnectServer("rtmp://unknown/live"));
  EXPECT_FALSE(manager->PublishStreams(url)) << "not connected yet";

  // Has to precede the connect, because the "Connected" line is written then and quotes this text.
  // The backup is given none, and its line ends without the "to" part.
  primary.setVersionText("x/3,5,1,516");
  ASSERT_TRUE(manager->ConnectServers());
  EXPECT_EQ(owner.linesWith("log:Primary - Connected"), std::vector<std::string>{"log:Primary - Connected to x/3,5,1,516"});
  EXPECT_EQ(owner.linesWith("log:Backup - Connected"), std::vector<std::string>{"log:Backup - Connected"});
  EXPECT_EQ(manager->GetServerState(url), 1);
  EXPECT_EQ(manager->GetStreamState(url, "a"), 1) << "connected, not published";
  EXPECT_NE(manager->GetNetConnection(url), nullptr);
  EXPECT_EQ(manager->GetNetStream(url, "a"), nullptr);

  ASSERT_TRUE(manager->PublishStreams(url));
  EXPECT_EQ(manager->GetStreamState(url, "a"), 0);
  EXPECT_EQ(manager->GetStreamState(url, "b?x=1"), 0);
  EXPECT_EQ(manager->GetStreamState(backup.url(), "a"), 1);
  EXPECT_NE(manager->GetNetStream(url, "b?x=1"), nullptr);
  const std::vector<std::string> publishes = commandsWith(primary, "publish,");
  ASSERT_EQ(publishes.size(), 2u);
  // The pair set for a stream is added to its name as a query: after "?" for the plain "a", after
  // "&" for "b?x=1", which already has one.
  EXPECT_NE(publishes[0].find(",a?videoKeyframeFrequency=25&totalDatarate=800,live"), std::string::npos);
  EXPECT_NE(publishes[1].find(",b?x=1&videoKeyframeFrequency=50&totalDatarate=400,live"), std::string::npos);
  EXPECT_TRUE(commandsWith(primary, "DVRSetStreamInfo").empty()) << "DVR is off";

  // The statistics follow at the next poll.
  EXPECT_TRUE(WaitUntil([&] {
    // A new table for each try, so that values from an earlier try cannot satisfy the check.
    StatisticsTable table;
    manager->GetStatistics(table);
    return table[url].serverState == 1 && table[url].streams["a"].streamState == 0 &&
           table[backup.url()].serverState == 1 && table[backup.url()].streams["a"].streamState == 1;
  }));

  // Taken before the disconnect, since connecting and publishing may have raised the count
  // already; the check asks for an increase and no exact number.
  const int changes = owner.stateChanges;
  ASSERT_TRUE(manager->DisconnectServers());
  EXPECT_GT(owner.stateChanges, changes);
  // Compares the whole list, so the closes must be reported once per server and in the order given
  // to SetServers.
  EXPECT_EQ(owner.linesWith("closed:"), (std::vector<std::string>{"closed:" + url, "closed:" + backup.url()}));
  EXPECT_EQ(owner.linesWith("log:Primary - Disconnected").size(), 1u);
  EXPECT_EQ(manager->GetServerState(url), 0);
  EXPECT_EQ(manager->GetStreamState(url, "a"), 1);
  // One FCUnpublish for each of the two published streams, so a disconnect also unpublishes. The
  // server may read them after DisconnectServers has returned, hence the wait.
  EXPECT_EQ(primary.waitForCommands("FCUnpublish,", 2), 2u);

  manager->ClearServers();
  EXPECT_EQ(manager->GetServerState(url), 0);
  EXPECT_FALSE(manager->ConnectServer(url)) << "no servers left";
}

TEST_F(ConnectionManagerTest, PublishAnswersDecideTheStreamState) {
  struct Case {
    const char* code;
    const char* level;
    int32_t state;
  };
  // The last case carries a code unlike the others but the level "status", and counts as
  // published; the two "error" answers leave the stream at 1. PublishStreams returns true in these
  // cases too, so a refused stream shows only in its state and its null INetStream.
  for (const Case& c : {Case{"NetStream.Publish.Start", "status", 0}, Case{"NetStream.Publish.BadName", "error", 1},
                        Case{"NetStream.Publish.Denied", "error", 1}, Case{"NetStream.Publish.Odd", "status", 0}}) {
    SCOPED_TRACE(c.code);
    primary.setPublishAnswer(c.code, c.level);
    ASSERT_TRUE(manager->ConnectServer(primary.url()));
    EXPECT_TRUE(manager->PublishStreams(primary.url()));
    EXPECT_EQ(manager->GetStreamState(primary.url(), "a"), c.state);
    EXPECT_EQ(manager->GetNetStream(primary.url(), "a") != nullptr, c.state == 0);
    // Takes the streams and the connection down again, so that the next case connects anew and
    // publishes against its own answer.
    manager->UnpublishStreams(primary.url(), StreamRecord::kConfigured);
    manager->DisconnectServer(primary.url());
  }
}

TEST_F(ConnectionManagerTest, AFailedFirstConnectIsNotReconnected) {
  primary.setRefusing(true);
  manager->SetReconnectPolicy(policy(true, 3, 1));
  // True although the primary refuses: one connected server out of the two is enough here.
  ASSERT_TRUE(manager->ConnectServers());
  EXPECT_EQ(owner.linesWith("log:Primary - Connection failed").size(), 1u);
  EXPECT_EQ(manager->GetServerState(primary.url()), 0);
  EXPECT_EQ(manager->GetServerState(backup.url()), 1);
  // Proving that nothing happens takes time: from tick 10 this waits until tick 16, room for
  // several attempts at an interval of 1.
  const int until = ticks.ticks() + 5;
  ASSERT_TRUE(WaitUntil([&] { return ticks.ticks() > until; }));
  EXPECT_TRUE(owner.linesWith("log:Primary - Re-establishing").empty());
}

// The pass at which the test saw each attempt, in ticks.
std::vector<int> AttemptTicks(RecordingOwner& owner, FastTicks& ticks, const std::string& role, int count) {
  std::vector<int> seen;
  for (int i = 1; i <= count; ++i) {
    const std::string line = "log:" + role + " - Re-establishing connection, attempt " + std::to_string(i);
    // On a timeout the list stays short instead of failing here, so callers must check its size
    // before they use the entries.
    if (!WaitUntil([&] { return !owner.linesWith(line).empty(); })) break;
    // This is when the test noticed the line, which can be later than when it was logged; callers
    // allow one tick of difference for that.
    seen.push_back(ticks.ticks());
  }
  return seen;
}

class ReconnectPolicyTest : public ConnectionManagerTest {
 protected:
  // With ticks of 50 ms the tolerance of one tick in the spacing checks is worth 50 ms of real
  // time, against 20 ms in the base fixture.
  ReconnectPolicyTest() : ConnectionManagerTest(50) {}

  // Publishes, makes the primary refuse (when refuse), drops it and waits for the poll to see it.
  void drop(bool refuse) {
    startPublishing();
    // Must come before the drop; otherwise the poll could reconnect to a primary that still
    // accepts.
    primary.setRefusing(refuse);
    primary.dropConnections();
    ASSERT_TRUE(owner.waitFor("closed:" + primary.url()));
    ASSERT_TRUE(owner.waitFor("log:Primary - Disconnected"));
    // A primary that accepts may be reconnected and republished before this line runs.
    if (refuse) {
      EXPECT_EQ(manager->GetStreamState(primary.url(), "a"), 1);
    }
    // The primary's loss must not touch the other connection, whatever the policy does.
    EXPECT_EQ(manager->GetServerState(backup.url()), 1) << "the backup is left alone";
  }
};

TEST_F(ReconnectPolicyTest, LimitedAttemptsEndWithTheLimitText) {
  manager->SetReconnectPolicy(policy(true, 3, 2));
  drop(true);
  // State 2 means waiting to reconnect. The refusing primary keeps it there until the three
  // attempts, two ticks apart, are used up.
  EXPECT_EQ(manager->GetServerState(primary.url()), 2);
  const std::vector<int> seen = AttemptTicks(owner, ticks, "Primary", 3);
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_NEAR(seen[i] - seen[i - 1], 2, 1) << "attempt " << i + 1;
  ASSERT_TRUE(owner.waitFor("ended:"));
  // The flag at the end is false when attempts were made and used up; NoAttemptsEndsAtOnce gets
  // true, where none was allowed.
  EXPECT_EQ(owner.linesWith("ended:"), std::vector<std::string>{"ended:" + primary.url() + ":false"});
  EXPECT_EQ(owner.linesWith("log:Primary - Stop reconnecting"),
            std::vector<std::string>{"log:Primary - Stop reconnecting. Reached reconnection attempt limit 3"});
  EXPECT_EQ(manager->GetServerState(primary.url()), 0);
  // More than five ticks is over twice the interval of 2, so a fourth attempt would have shown by
  // then.
  const int until = ticks.ticks() + 5;
  ASSERT_TRUE(WaitUntil([&] { return ticks.ticks() > until; }));
  EXPECT_TRUE(owner.linesWith("log:Primary - Re-establishing connection, attempt 4").empty());
}

TEST_F(ReconnectPolicyTest, NoAttemptsEndsAtOnce) {
  manager->SetReconnectPolicy(policy(true, 0, 1));
  // The primary goes on accepting, so a reconnect made by mistake would succeed and show as a
  // second connection below.
  drop(false);
  // Read without a further wait, so the test relies on this report having been made by the time
  // drop returns.
  EXPECT_EQ(owner.linesWith("ended:"), std::vector<std::string>{"ended:" + primary.url() + ":true"});
  EXPECT_EQ(manager->GetServerState(primary.url()), 0);
  // Longer than both the policy's interval of 1 and the five ticks between unlimited attempts, so
  // a timer running on either would be noticed.
  const int until = ticks.ticks() + 7;
  ASSERT_TRUE(WaitUntil([&] { return ticks.ticks() > until; }));
  EXPECT_TRUE(owner.linesWith("log:Primary - Re-establishing").empty()) << "no reconnect timer";
  EXPECT_EQ(primary.connectionCount(), 1);
}

TEST_F(ReconnectPolicyTest, UnlimitedPassesEveryFiveSeconds) {
  // No policy has been set, so this exercises the manager's default: no limit, and attempts about
  // five ticks apart, which is 250 ms here.
  drop(true);
  const std::vector<int> seen = AttemptTicks(owner, ticks, "Primary", 4);
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_NEAR(seen[i] - seen[i - 1], 5, 1) << "attempt " << i + 1;
  EXPECT_TRUE(owner.linesWith("ended:").empty());
  EXPECT_EQ(manager->GetServerState(primary.url()), 2);
}

TEST_F(ReconnectPolicyTest, AReconnectRepublishesTheStreams) {
  manager->SetReconnectPolicy(policy(true, 3, 1));
  drop(false);
  // Waits for two lines, one per stream. Their closing "true" marks a republish by the automatic
  // reconnect; ReconnectNow reports "false" for the same streams.
  ASSERT_TRUE(owner.waitFor("published:", 2));
  EXPECT_EQ(owner.linesWith("published:"),
            (std::vector<std::string>{"published:" + primary.url() + ":a:stream:true",
                                      "published:" + primary.url() + ":b?x=1:stream:true"}));
  EXPECT_EQ(owner.linesWith("log:Primary - Re-establishing connection, attempt ").size(), 1u);
  EXPECT_EQ(owner.linesWith("log:Primary - Reconnected").size(), 1u);
  EXPECT_EQ(manager->GetServerState(primary.url()), 1);
  EXPECT_EQ(manager->GetStreamState(primary.url(), "a"), 0);
  EXPECT_EQ(manager->GetStreamState(primary.url(), "b?x=1"), 0);
  // The first connection and the one reconnect.
  EXPECT_EQ(primary.connectionCount(), 2);
  // Two streams, published once by startPublishing and once more after the reconnect.
  EXPECT_EQ(commandsWith(primary, "publish,").size(), 4u);
  EXPECT_TRUE(owner.linesWith("ended:").empty());
}

TEST_F(ConnectionManagerTest, ReconnectNowAndMarkForReconnect) {
  manager->SetReconnectPolicy(policy(true, 3, 1));
  startPublishing();
  // The work is finished when the call returns: the close, the new connection and both publishes
  // are checked without waiting.
  EXPECT_EQ(manager->ReconnectNow(primary.url(), false), S_OK);
  EXPECT_FALSE(owner.linesWith("closed:" + primary.url()).empty());
  EXPECT_EQ(owner.linesWith("published:"),
            (std::vector<std::string>{"published:" + primary.url() + ":a:stream:false",
                                      "published:" + primary.url() + ":b?x=1:stream:false"}));
  EXPECT_EQ(primary.connectionCount(), 2);
  EXPECT_EQ(manager->GetStreamState(primary.url(), "a"), 0);

  EXPECT_EQ(manager->ReconnectNow("", true), E_FAIL);
  EXPECT_EQ(manager->ReconnectNow("rtmp://unknown/live", true), E_FAIL);
  // A number the worker has no command for is answered with E_NOTIMPL.
  EXPECT_EQ(manager->CallWorker(9), E_NOTIMPL);

  primary.setRefusing(true);
  // Drops the lines of the first half, which would otherwise satisfy the wait for two "published:"
  // lines at the end.
  owner.clear();
  // A failed ReconnectNow leaves the server at 0 and does not start the automatic attempts;
  // MarkForReconnect is what moves it to 2 and sets them going.
  EXPECT_EQ(manager->ReconnectNow(primary.url(), false), E_FAIL);
  EXPECT_EQ(manager->GetServerState(primary.url()), 0);
  EXPECT_TRUE(manager->MarkForReconnect(primary.url()));
  EXPECT_EQ(manager->GetServerState(primary.url()), 2);
  ASSERT_TRUE(owner.waitFor("log:Primary - Re-establishing connection, attempt 1"));
  primary.setRefusing(false);
  ASSERT_TRUE(owner.waitFor("published:", 2));
  // "true" this time, because the stream came back through the automatic attempts and not through
  // ReconnectNow.
  EXPECT_EQ(owner.linesWith("published:" + primary.url() + ":a:stream:true").size(), 1u);
}

TEST_F(ConnectionManagerTest, DVRCommandsFromVersionThreeFive) {
  primary.setVersionText("x/3,5,1,516");
  backup.setVersionText("x/3,0,1,0");
  DVRSettings dvr;
  dvr.enabled = true;
  dvr.startNow = true;
  dvr.stopTime = 1800000000;
  dvr.maxLen = 600;
  manager->SetDVRSettings(dvr);
  // Without a limit, the outage further down cannot use up the attempts before the primary accepts
  // again.
  manager->SetReconnectPolicy(policy(false, 0, 0));
  startPublishing();
  ASSERT_TRUE(manager->PublishStreams(backup.url()));

  ASSERT_EQ(primary.waitForCommands("DVRSetStreamInfo,", 2), 2u);
  const std::vector<std::string> sets = commandsWith(primary, "DVRSetStreamInfo,");
  // The second command belongs to "b?x=1", yet carries the bare name "b": the query is cut off for
  // DVR commands.
  EXPECT_NE(sets[1].find(",null,{streamName:b,callTime:date:"), std::string::npos) << sets[1];
  // The stop time is set in seconds and sent in milliseconds, so 1800000000 becomes 1800000000000.
  EXPECT_NE(sets[1].find(",stopRec:date:1800000000000,maxLen:600,begOffset:0,endOffset:0,append:false,offline:false}"),
            std::string::npos)
      << sets[1];
  EXPECT_EQ(owner.linesWith("log:Requested DVR command is successfully issued to Primary OBQ server for stream "),
            (std::vector<std::string>{
                "log:Requested DVR command is successfully issued to Primary OBQ server for stream a",
                "log:Requested DVR command is successfully issued to Primary OBQ server for stream b?x=1"}));
  const std::string noDVR =
      "log:DVR functionality is available from OBQ version 3.5 and above. Requested DVR command will not be issued to "
      "Backup server.";
  // One line although the backup has two streams: the version is reported per server and command,
  // not per stream.
  EXPECT_EQ(owner.linesWith(noDVR).size(), 1u);

  manager->DVRStart();
  // Two commands from publishing and two from this DVRStart, one per stream each time.
  EXPECT_EQ(primary.waitForCommands("DVRSetStreamInfo,", 4), 4u);
  EXPECT_EQ(owner.linesWith("log:Requested DVR command has been successfully issued to Primary").size(), 2u);
  EXPECT_EQ(owner.linesWith(noDVR).size(), 2u) << "once per server and command";
  EXPECT_TRUE(commandsWith(backup, "DVRSetStreamInfo,").empty());

  primary.setRecordedLength(12.5);
  manager->DVRQuery();
  ASSERT_EQ(primary.waitForCommands("DVRGetStreamInfo,", 2), 2u);
  EXPECT_NE(commandsWith(primary, "DVRGetStreamInfo,")[1].find(",null,b"), std::string::npos);
  // The answer to the query comes back from the server on its own time, and the duration may stand
  // anywhere in the logged text, so the lines are searched until it appears.
  EXPECT_TRUE(WaitUntil([&] {
    for (const std::string& line : owner.linesWith("log:"))
      if (line.find("Recorded Duration    : 12.50 seconds") != std::string::npos) return true;
    return false;
  }));
  EXPECT_TRUE(commandsWith(backup, "DVRGetStreamInfo,").empty());

  // While the primary is away the command waits for the reconnect, which re-issues it.
  primary.setRefusing(true);
  primary.dropConnections();
  ASSERT_TRUE(owner.waitFor("log:Primary - Disconnected"));
  // The "Disconnected" line alone does not show that the reconnect state has been reached, and the
  // answer to DVRStart below depends on that state.
  ASSERT_TRUE(WaitUntil([&] { return manager->GetServerState(primary.url()) == 2; }));
  manager->DVRStart();
  EXPECT_EQ(owner.linesWith("log:LVQE is trying to re-connect to Primary OBQ server. Requested DVR command will be "
                            "issued once connection between LVQE and OBQ is restored.")
                .size(),
            1u);
  primary.setRefusing(false);
  ASSERT_TRUE(owner.waitFor("published:", 2, 15000));
  EXPECT_EQ(
      owner.linesWith("log:After Reconnection, the last requested DVR command has been successfully issued to Primary "
                      "OBQ server for stream ")
          .size(),
      2u);
  const std::vector<std::string> after = commandsWith(primary, "DVRSetStreamInfo,");
  // Two from publishing, two from the first DVRStart and two re-issued after the reconnect; the
  // call made during the outage sent nothing itself.
  ASSERT_EQ(after.size(), 6u);
  // The re-issued command has append on although the settings leave it off, as sets[1] shows.
  EXPECT_NE(after[5].find(",append:true,"), std::string::npos) << after[5];

  // Disabled: no more set commands; the query does not look at the flag.
  dvr.enabled = false;
  manager->SetDVRSettings(dvr);
  manager->DVRStart();
  manager->DVRQuery();
  // DVRStart ran before DVRQuery, so once the two new queries have arrived, a set command would
  // have arrived too and the count below is conclusive.
  EXPECT_EQ(primary.waitForCommands("DVRGetStreamInfo,", 4), 4u);
  EXPECT_EQ(commandsWith(primary, "DVRSetStreamInfo,").size(), 6u);
}

TEST_F(ConnectionManagerTest, RejectionsAndAccessModulesThroughTheManagersContainer) {
  struct Case {
    const char* description;
    const char* userInfo;
    const char* log;
  };
  // The test module refuses a user named "refuse".
  for (const Case& c : {Case{"[ AccessManager.Reject ] : [ code=403 need auth; authmod=sample ] :", "refuse",
                             "log:Primary - user refused by the test module"},
                        Case{"[ AccessManager.Reject ] : [ code=403 no entry ] :", "", "log:Primary - Connection rejected"}}) {
    SCOPED_TRACE(c.description);
    ScriptedRtmpServer guarded;
    guarded.setConnectRejection(c.description);
    // The log is compared as a whole list, so lines from the case before must be gone.
    owner.clear();
    manager->ClearServers();
    manager->SetServers({{guarded.url(), "Primary", c.userInfo, {}}});
    EXPECT_FALSE(manager->ConnectServer(guarded.url()));
    // With "authmod=sample" in the description the module gets to decide and its own text is
    // logged; without it the plain rejection is reported.
    EXPECT_EQ(owner.linesWith("log:Primary - "), std::vector<std::string>{c.log});
    EXPECT_EQ(guarded.connectionCount(), 1) << "not retried";
    EXPECT_EQ(manager->GetServerState(guarded.url()), 0);
  }
}

// A redirect may lead to the host of another server the profile names, and to no other.
TEST_F(ConnectionManagerTest, RedirectsOnlyToTheHostsOfTheServers) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named);
    // 127.0.0.2 is the loopback interface too, under a name that is another host.
    ScriptedRtmpServer redirecting, target("127.0.0.2");
    redirecting.setConnectRejection("[ AccessManager.Redirect ]", target.url());
    manager->ClearServers();
    owner.clear();
    std::vector<ConnectionEntry> servers = {{redirecting.url(), "Primary", "", {}}};
    // The one difference between the two passes: whether the target's host is among the servers
    // the manager knows.
    if (named) servers.push_back({target.url(), "Backup", "", {}});
    manager->SetServers(servers);
    EXPECT_EQ(manager->ConnectServer(redirecting.url()), named);
    // An unnamed host must not even be contacted, so a connection that is opened and then dropped
    // would fail here as well.
    EXPECT_EQ(target.connectionCount(), named ? 1 : 0);
    // The redirect leaves no line of its own, and the connection to the target is still logged
    // under "Primary".
    EXPECT_EQ(owner.linesWith("log:Primary - "),
              std::vector<std::string>{named ? "log:Primary - Connected" : "log:Primary - Connection failed"});
  }
}

TEST_F(ConnectionManagerTest, BufferSizeFollowsAutoAdjust) {
  ASSERT_TRUE(manager->ConnectServers());
  // Off, on, off: checks the starting size and then a change in both directions on connections
  // that stay open.
  for (const bool on : {false, true, false}) {
    manager->SetAutoAdjust(on);
    const int32_t size = on ? ConnectionManager::kBufferSizeAutoAdjust : ConnectionManager::kBufferSize;
    // The send thread takes the new size.
    for (const std::string& url : {primary.url(), backup.url()})
      EXPECT_TRUE(WaitUntil([&] { return manager->GetNetConnection(url)->getBufferSize(0) == size; })) << on;
  }
}

// An owner like the output manager: its reports take its own lock and call back into the
// manager, and the test thread calls into the manager while holding that lock.
class CallingBackOwner final : public RecordingOwner {
 public:
  void OnConnectionClosed(const char* url) override {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The results do not matter; the calls are there to enter the manager from inside its own
    // report.
    manager->GetServerState(url);
    manager->GetNetStream(url, "a");
    RecordingOwner::OnConnectionClosed(url);
  }
  void OnStreamPublished(const char* url, const char* name, rtmpclient::INetStream* stream, bool republish) override {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Passes the stream on only if the manager already returns the same one under this name, and
    // null otherwise, so the recorded line shows whether the table was up to date at the time of
    // the report.
    RecordingOwner::OnStreamPublished(url, name, manager->GetNetStream(url, name) == stream ? stream : nullptr,
                                      republish);
  }

  // Recursive, because a report may arrive on the thread that already holds it while calling into
  // the manager; a plain mutex would then block on itself.
  std::recursive_mutex lock;
  // Set after the manager is constructed, as each needs the other, and before the first connect,
  // since the reports use it unchecked.
  ConnectionManager* manager = nullptr;
};

TEST(ConnectionManagerLockTest, NoDeadlockWithAnOwnerCallingBack) {
  ScriptedRtmpServer server;
  FastTicks ticks(5);
  CallingBackOwner owner;
  ConnectionManager manager(&owner, &ticks);
  owner.manager = &manager;
  manager.SetServers({{server.url(), "Primary", "", {}}});
  manager.SetStreams(server.url(), {"a"}, {{25, 800}});
  // A limit of a million attempts, one tick apart, is not reached during the 40 rounds.
  manager.SetReconnectPolicy({0, 1, 1000000, 1});  // {access-module flag, limited, attempts, interval}
  ASSERT_TRUE(manager.ConnectServers());

  // The rounds run on a thread of their own so that this one stays free to notice when they stop
  // making progress.
  auto rounds = std::async(std::launch::async, [&] {
    for (int round = 0; round < 40; ++round) {
      {
        // Here the owner's lock is taken first and the manager entered second. A manager that
        // reported while holding a lock of its own would take them the other way round, and the
        // two threads could block each other.
        std::lock_guard<std::recursive_mutex> guard(owner.lock);
        manager.ConnectServer(server.url());
        manager.PublishStreams(server.url());
      }
      // Outside the lock, so that a report about the drop can get through before the next calls.
      server.dropConnections();
      // Sleeps 0, 5 or 10 ms in turn, against ticks of 5 ms, so the calls below meet the worker at
      // different points of its reconnect.
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 5));
      std::lock_guard<std::recursive_mutex> guard(owner.lock);
      if (round % 2) manager.UnpublishStreams(server.url(), StreamRecord::kUnpublished);
      // Rounds 1, 5, 9 and so on also disconnect, which leaves the next round to connect from
      // nothing; the other odd rounds just unpublish.
      if (round % 4 == 1) manager.DisconnectServer(server.url());
      manager.GetStatistics(*std::make_unique<StatisticsTable>());
    }
  });
  if (rounds.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
    ADD_FAILURE() << "the manager and its owner wait for each other";
    // Returning would not help: the future from std::async waits for its thread when destroyed, so
    // a deadlocked round would hang the whole run.
    std::_Exit(1);
  }
  // The worker reported closes and republished streams meanwhile.
  EXPECT_FALSE(owner.linesWith("closed:").empty());
  ASSERT_TRUE(owner.waitFor("published:"));
  manager.DisconnectServers();
}

}  // namespace
}  // namespace publish
