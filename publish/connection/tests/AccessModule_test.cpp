// Access-module plug-ins: the container, the connection texts, the registry loading the test
// plug-in from the "AccessModule" folder beside this program, and connects steered by it
// against scripted servers.
#include <gtest/gtest.h>

#include <future>

#include "publish/connection/AccessContainer.h"
#include "publish/connection/AccessModuleRegistry.h"
#include "publish/connection/AuthConnection.h"
#include "publish/connection/IConnection.h"
#include "publish/connection/KTSInfo.h"
#include "publish/connection/tests/ScriptedServer.h"

namespace publish {
namespace {

// The first segment has no "=" and adds nothing; the second yields the code "403 need auth" and
// the module "sample", which starts the access-module flow.
const char* const kNeedsAuth = "[ AccessManager.Reject ] : [ code=403 need auth; authmod=sample ] :";

TEST(AccessModuleTest, ContainerAndConnectionTexts) {
  AccessContainer container(50);
  EXPECT_STREQ(container.GetVersion(), "3.1.0.8703");
  EXPECT_STREQ(container.GetDescription(), "Sample LVQE Connection Container");
  EXPECT_EQ(container.GetHostFlag(), 0);
  container.SetHostFlag(1);
  EXPECT_EQ(container.GetHostFlag(), 1);
  EXPECT_FALSE(container.WaitDone());
  container.SignalDone();
  EXPECT_TRUE(container.WaitDone());
  EXPECT_FALSE(container.WaitDone()) << "one signal releases one wait";
  // The container keeps 1024 of the 2000 characters, one more than the 1023 a connection text
  // holds below.
  container.SetMessage(std::string(2000, 'm'));
  EXPECT_EQ(container.GetMessage().size(), 1024u);

  AuthConnection connection;
  EXPECT_EQ(connection.GetPhase(), 0);
  EXPECT_STREQ(connection.GetUrl(), "");
  EXPECT_STREQ(connection.GetUserInfo(), "");
  connection.SetUrl(std::string(1500, 'u').c_str());
  EXPECT_EQ(std::string(connection.GetUrl()), std::string(1023, 'u'));
  connection.SetResult(0, "why");
  EXPECT_EQ(connection.GetResult(), 0);
  EXPECT_STREQ(connection.GetMessage(), "why");
  // Null must clear the text, not leave the earlier 1023 characters in place.
  connection.SetUrl(nullptr);
  EXPECT_STREQ(connection.GetUrl(), "");
}

// Runs connects against scripted servers with the registry pointed at the fixture's own container.
// The registry is a single shared instance that outlives each test, so TearDown unloads the
// adaptors and then takes the container pointer back before the container is destroyed. Tests pass
// the plug-in its instructions as user information and read the refusal text from the container
// afterwards.
class AccessModuleFlow : public testing::Test {
 protected:
  void SetUp() override { AccessModuleRegistry::Instance().SetContainer(&container); }
  void TearDown() override {
    AccessModuleRegistry::Instance().UnloadAll();
    AccessModuleRegistry::Instance().SetContainer(nullptr);
  }

  // Connects to servers[0] with the user information; every server up to rejections rejects
  // naming the module (the first always), the next one accepts. Returns Connect's result.
  int32_t connect(std::vector<std::unique_ptr<ScriptedServer>>& servers, const std::string& userInfo,
                  size_t rejections, size_t expectedConnects, const char* description = kNeedsAuth) {
    RecordingLog log;
    KTSInfo info(&log);
    // Connect blocks until the servers answer, so it runs on its own thread while this one plays
    // the servers. The lambda refers to locals, which stay alive because get() below waits for it.
    auto connected = std::async(std::launch::async, [&] {
      return info.Connect(servers[0]->url().c_str(), nullptr, 0, userInfo.c_str());
    });
    for (size_t i = 0; i < servers.size(); ++i) {
      // An expected connect gets 5 seconds to arrive; for one that must not come, 300 ms of
      // silence is enough, which keeps the negative tests short.
      const std::string command = servers[i]->waitFor("0:connect,1,", i < expectedConnects ? 5000 : 300);
      EXPECT_EQ(!command.empty(), i < expectedConnects) << "server " << i;
      // The servers are visited in the order of the attempts, so the first one without a connect
      // ends the script.
      if (command.empty()) break;
      commands.push_back(command);
      if (i < rejections)
        servers[i]->reject(description, nullptr);
      else
        servers[i]->accept("x/1,0,0,0");
    }
    return connected.get();
  }
  // Lists the URLs from index first on, each followed by a space; with first at the end the text
  // is empty.
  std::string urls(const std::vector<std::unique_ptr<ScriptedServer>>& servers, size_t first) {
    std::string text;
    for (size_t i = first; i < servers.size(); ++i) text += servers[i]->url() + " ";
    return text;
  }

  AccessContainer container{300};
  std::vector<std::string> commands;
};

TEST_F(AccessModuleFlow, TheModuleAnswersTheChallengeThroughAllThreePhases) {
  auto servers = MakeServers(3);
  // Servers 0 and 1 reject and server 2 accepts, so three connects are expected. The user
  // information carries the URLs of servers 1 and 2 for the later attempts.
  EXPECT_EQ(connect(servers, urls(servers, 1), 2, 3), IConnection::kConnected);
  ASSERT_EQ(commands.size(), 3u);
  // Phase 1 answered the second rejection's challenge.
  EXPECT_EQ(commands[1].find("auth=ok"), std::string::npos) << commands[1];
  // The second connect followed only the first rejection and carries no answer yet; the third must
  // have it in the query of its URL.
  EXPECT_NE(commands[2].find("?auth=ok"), std::string::npos) << commands[2];
}

TEST_F(AccessModuleFlow, ARefusalAfterTheConnectLeavesItClosed) {
  auto servers = MakeServers(2);
  RecordingLog log;
  KTSInfo info(&log);
  // The word in front of the URL makes the test plug-in refuse only once server 1 has accepted, so
  // the refusal has to undo a connect that already succeeded.
  const std::string userInfo = "late " + urls(servers, 1);
  auto connected = std::async(std::launch::async, [&] { return info.Connect(servers[0]->url().c_str(), nullptr, 0, userInfo.c_str()); });
  // If an assertion returns early, the future is destroyed first and its destructor waits for
  // Connect, so info, log and userInfo outlive the thread.
  ASSERT_FALSE(servers[0]->waitFor("0:connect,1,").empty());
  servers[0]->reject(kNeedsAuth, nullptr);
  ASSERT_FALSE(servers[1]->waitFor("0:connect,1,").empty());
  servers[1]->accept("x/3,5,1,516");
  EXPECT_EQ(connected.get(), IConnection::kRefusedByAccessModule);
  EXPECT_EQ(container.GetMessage(), "refused after the connect");
  // Nothing of the accepted connect may remain: the version is 0 again although server 1 sent
  // "x/3,5,1,516", which reads as 3.5.
  EXPECT_EQ(info.connected(), 0);
  EXPECT_EQ(info.netConnection(), nullptr);
  EXPECT_EQ(info.serverVersion(), 0);
}

TEST_F(AccessModuleFlow, ARefusalIsNotRetried) {
  auto servers = MakeServers(2);
  // Only server 0 may see a connect; server 1 is there to show that none follows the refusal.
  EXPECT_EQ(connect(servers, "refuse", 1, 1), IConnection::kRefusedByAccessModule);
  EXPECT_EQ(container.GetMessage(), "user refused by the test module");
}

TEST_F(AccessModuleFlow, AModuleThatNeverSignalsTimesOut) {
  auto servers = MakeServers(2);
  // No SignalDone comes in this case, so Connect returns only because the wait on the container
  // gives up by itself.
  EXPECT_EQ(connect(servers, "silent", 1, 1), IConnection::kRefusedByAccessModule);
  EXPECT_EQ(container.GetMessage(), "The access module did not answer in time");
}

TEST_F(AccessModuleFlow, EndlessRejectionsEndAtTheAttemptLimit) {
  // With a limit of 4 there are 6 servers, all rejecting. Five connects are expected, the plain
  // one that names the module and four within the flow, and the sixth server must stay silent.
  auto servers = MakeServers(KTSInfo::kMaxAccessAttempts + 2);
  EXPECT_EQ(connect(servers, urls(servers, 1), servers.size(), KTSInfo::kMaxAccessAttempts + 1),
            IConnection::kRefusedByAccessModule);
  EXPECT_EQ(container.GetMessage(), "The server kept rejecting the access module's connect");
}

TEST_F(AccessModuleFlow, ARejectionWithoutAModuleInTheFlowStands) {
  auto servers = MakeServers(2);
  RecordingLog log;
  KTSInfo info(&log);
  const std::string userInfo = urls(servers, 1);
  auto connected = std::async(std::launch::async, [&] { return info.Connect(servers[0]->url().c_str(), nullptr, 0, userInfo.c_str()); });
  ASSERT_FALSE(servers[0]->waitFor("0:connect,1,").empty());
  servers[0]->reject(kNeedsAuth, nullptr);
  ASSERT_FALSE(servers[1]->waitFor("0:connect,1,").empty());
  // This description has a code but no "authmod=", so the flow ends with the server's rejection
  // and not with a refusal by the module.
  servers[1]->reject("[ AccessManager.Reject ] : [ code=403 go away ]", nullptr);
  EXPECT_EQ(connected.get(), IConnection::kRejected);
}

TEST_F(AccessModuleFlow, ModuleNamesThatAreNotPlainAreNotLoaded) {
  // The first four names hold a slash, a backslash or a colon and could lead out of the module
  // folder. "missing" is a plain name, but no such plug-in is there.
  for (const char* name : {"../AccessModule/sample", "AccessModule/sample", "x\\sample", "c:sample", "", "missing"})
    EXPECT_EQ(AccessModuleRegistry::Instance().LoadAdaptor(name), nullptr) << name;
  auto servers = MakeServers(2);
  // A module name that cannot be loaded starts no flow: the rejection stands after a single
  // connect.
  EXPECT_EQ(connect(servers, urls(servers, 1), 1, 1, "[ code=403 ; authmod=../AccessModule/sample ]"),
            IConnection::kRejected);
}

TEST_F(AccessModuleFlow, ServersShareOneAdaptorUntilUnloadAll) {
  AccessModuleRegistry& registry = AccessModuleRegistry::Instance();
  ILvqeAccessAdaptor* first = registry.LoadAdaptor("sample");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(registry.LoadAdaptor("sample"), first);
  registry.UnloadAll();
  // Only non-null is checked, since a freshly loaded adaptor may or may not get the old address.
  EXPECT_NE(registry.LoadAdaptor("sample"), nullptr);
  // Without a container (no connection manager) nothing is loaded.
  registry.UnloadAll();
  registry.SetContainer(nullptr);
  EXPECT_EQ(registry.LoadAdaptor("sample"), nullptr);
}

}  // namespace
}  // namespace publish
