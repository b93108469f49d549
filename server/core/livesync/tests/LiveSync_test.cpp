/*
 * Exercises both LiveSync roles over local connections. For the source role the process is
 * configured as a source and IRDTestPeer objects talk to it, with commands built by ConnectCommand
 * and LiveSyncFor and read back through Receive. For the edge role TestSource plays the server
 * that this process's LiveSyncClient dials, and RecordPull notes the streams handed on. One test
 * gives the process both roles at once. Configuration comes before the start throughout, because a
 * role's object is there only after valid settings.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NWMP/NWLogFunctions.h"

#include "IRDConnBase.h"
#include "IRDMCmd.h"
#include "IRDServer.h"
#include "IRDStatus.h"
#include "LiveSync.h"
#include "LiveSyncClient.h"
#include "LiveSyncServer.h"
#include "Publisher.h"
#include "RawRtmpClient.h"
#include "support/IRDTestPeer.h"
#include "support/LogCapture.h"

using namespace RTMP;
using namespace std::chrono_literals;

namespace {

// Each test runs in a process of its own: the LiveSync objects are made once per process.
class LiveSyncTest : public ::testing::Test {
protected:

    // Configures the source role alone and starts it on m_port. Streams may be published before
    // this call: the first test does so to check that they are listed to a new edge.
    void StartSource(const std::string& token)
    {
        LiveSyncSettings settings;
        settings.localSyncToken = token;
        settings.sourceSyncPort = m_port;
        ASSERT_EQ(LiveSyncConfigure(kLiveSyncSource, 1, false, settings), 0);
        ASSERT_NE(GetLiveSyncServer(), nullptr);
        ASSERT_EQ(LiveSyncStart(), 0);
    }
    void Publish(const char* name)
    {
        auto publisher = std::make_unique<Publisher>();
        publisher->SetName(name, nullptr);
        ASSERT_EQ(publisher->Publish(), 1);
        // The fixture keeps the publisher, so it outlives this helper and the stream is not left
        // without its object during the test.
        m_publishers.push_back(std::move(publisher));
    }

    // The server plays the source for this process's edge, configured with the token "edge-token".
    void StartEdgeOf(IRD::IRDResponder& source, IRD::IRDServer& server, LiveSyncClient*& client)
    {
        ASSERT_EQ(server.Init(1, false, &source), 0);
        ASSERT_EQ(server.Start(m_port), 0);
        LiveSyncSettings settings;
        settings.sourceSyncAddress = "127.0.0.1";
        settings.sourceSyncPort = m_port;
        settings.sourceSyncToken = "edge-token";
        // Only configures the edge; the test calls LiveSyncStart itself, so it can first install a
        // pull function or look at the client while it is not connected.
        ASSERT_EQ(LiveSyncConfigure(kLiveSyncEdge, 1, false, settings), 0);
        client = GetLiveSyncClient();
        ASSERT_NE(client, nullptr);
    }

    uint16_t m_port = RawRtmp::FreePort();
    std::vector<std::unique_ptr<Publisher>> m_publishers;
};

// A null argument leaves the member out, which is not the same as an empty string: the server
// gives no answer to a missing token but refuses an empty one with "_error".
std::unique_ptr<IRD::IRDMCmd> ConnectCommand(const char* randomId, const char* token)
{
    auto command = std::make_unique<IRD::IRDMCmd>();
    command->SetName("connect");
    command->SetTransactionId(1);
    if (randomId != nullptr)
        command->AddCommandString("randomId", randomId);
    if (token != nullptr)
        command->AddCommandString("token", token);
    return command;
}

// Rebuilds a packet from the header and payload the peer captured, so the tests read commands
// through the same decoder type instead of comparing bytes.
std::unique_ptr<IRD::IRDMCmd> Decoded(const IRDTest::Message& message)
{
    IRD::IRDPacket packet;
    packet.m_header = message.header;
    packet.m_payload.Write(message.payload.data(), static_cast<uint32_t>(message.payload.size()));
    auto command = std::make_unique<IRD::IRDMCmd>(false);
    command->Decode(packet);
    return command;
}

// The commands that arrive within the time.
std::vector<std::unique_ptr<IRD::IRDMCmd>> Receive(IRDTest::IRDTestPeer& peer, uint32_t ms = 500)
{
    std::vector<std::unique_ptr<IRD::IRDMCmd>> commands;
    IRDTest::Message message;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The first wait that brings nothing ends the loop, so a quiet peer returns early; ms only
    // bounds a peer that keeps sending. A test that expects several commands relies on them
    // following each other closely.
    while (std::chrono::steady_clock::now() < deadline && peer.Wait(IRD::IRDMCmd::kType, message, 100))
        commands.push_back(Decoded(message));
    return commands;
}

// Uses the server's own builder, so the question an edge sends here has the same form as an
// announcement.
std::unique_ptr<IRD::IRDMCmd> LiveSyncFor(const char* name)
{
    auto command = std::make_unique<IRD::IRDMCmd>();
    MakeLiveSyncCommand(*command, name);
    return command;
}

} // namespace

TEST_F(LiveSyncTest, AcceptedEdgeLearnsEveryLiveStreamThenEachNewOne)
{
    Publish("cam1");
    Publish("cam2");
    Publish("cam3");
    StartSource("s3cret");
    IRDTest::IRDTestPeer edge;
    IRDTest::IRDTestPeer stranger;
    ASSERT_TRUE(edge.Connect(m_port));
    // The stranger opens a connection but sends no "connect", so it is never put in the accepted
    // set; the end of the test checks that a broadcast passes it by.
    ASSERT_TRUE(stranger.Connect(m_port));
    ASSERT_TRUE(edge.Send(*ConnectCommand("edge-one", "s3cret")));
    auto commands = Receive(edge);
    // One "_result" and the three streams published above: 1 + 3 = 4.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0]->GetName(), "_result");
    EXPECT_EQ(commands[0]->GetTransactionId(), 1u);
    EXPECT_EQ(commands[0]->GetArgText("code"), IRD::kConnectSuccess);
    std::vector<std::string> names;
    for (size_t i = 1; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i]->GetName(), "livesync");
        EXPECT_EQ(commands[i]->m_streamId, 1u);
        names.push_back(commands[i]->GetArgText("name"));
    }
    // Compared as an ordered list, so a change in the order in which the live streams are walked
    // would fail here even with the same names.
    EXPECT_EQ(names, (std::vector<std::string>{"cam1", "cam2", "cam3"}));

    // A new publish reaches the accepted edge at once, and nobody else.
    Publish("cam4");
    commands = Receive(edge);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->GetArgText("name"), "cam4");
    EXPECT_TRUE(Receive(stranger).empty());
}

TEST_F(LiveSyncTest, LiveSyncIsEchoedOnlyForNamesPublishedHereAndOnlyToAcceptedEdges)
{
    Publish("known");
    StartSource("s3cret");
    IRDTest::IRDTestPeer edge;
    ASSERT_TRUE(edge.Connect(m_port));
    // Before its connect, the edge's question goes unanswered.
    ASSERT_TRUE(edge.Send(*LiveSyncFor("known")));
    EXPECT_TRUE(Receive(edge).empty());
    ASSERT_TRUE(edge.Send(*ConnectCommand("edge-one", "s3cret")));
    // The "_result" and the announcement of "known". Reading both here keeps them from being taken
    // for echoes in the loop below.
    EXPECT_EQ(Receive(edge).size(), 2u);
    struct Case {
        const char* name;
        bool answered;
    };
    // "KNOWN" differs from the published name only in case and must get no echo, so stream names
    // are matched with case.
    for (const Case& c : {Case{"known", true}, Case{"unknown", false}, Case{"KNOWN", false}}) {
        ASSERT_TRUE(edge.Send(*LiveSyncFor(c.name)));
        auto commands = Receive(edge);
        ASSERT_EQ(commands.size(), c.answered ? 1u : 0u) << c.name;
        if (c.answered) {
            EXPECT_EQ(commands[0]->GetName(), "livesync");
            EXPECT_EQ(commands[0]->GetArgText("name"), c.name);
        }
    }
}

TEST_F(LiveSyncTest, ConnectAnswersFollowTheIdAndTheToken)
{
    std::string longToken(70, 't');
    StartSource(longToken);
    // The 70 character token is configured whole, yet only its first 64 characters are accepted
    // from an edge; the first two cases below pin both sides of that.
    std::string cutToken = longToken.substr(0, 64);
    struct Case {
        const char* what;
        std::string randomId;
        bool withRandomId;
        std::string token;
        bool withToken;
        const char* answer;  // null: no answer, the connection stays open
        const char* code;
    };
    const Case cases[] = {
        {"the configured token cut to 64", "edge", true, cutToken, true, "_result", IRD::kConnectSuccess},
        // The edge's configured token is cut in the same way, so two tokens that differ only
        // after 64 characters meet as the same 64.
        {"the whole token", "edge", true, longToken, true, "_error", IRD::kConnectWrongToken},
        {"a token differing in case", "edge", true, std::string(64, 'T'), true, "_error", IRD::kConnectWrongToken},
        {"an empty token", "edge", true, "", true, "_error", IRD::kConnectWrongToken},
        {"this process itself", LiveSyncId(), true, cutToken, true, "_error", IRD::kConnectSelf},
        {"no random id", "", false, cutToken, true, nullptr, nullptr},
        {"no token", "edge", true, "", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IRDTest::IRDTestPeer edge;
        ASSERT_TRUE(edge.Connect(m_port));
        ASSERT_TRUE(edge.Send(*ConnectCommand(c.withRandomId ? c.randomId.c_str() : nullptr,
                                             c.withToken ? c.token.c_str() : nullptr)));
        auto commands = Receive(edge);
        if (c.answer == nullptr) {
            EXPECT_TRUE(commands.empty());
            // Silence alone would not tell an ignored connect from a refused one, so the
            // connection must also still be open.
            EXPECT_FALSE(edge.WaitClosed(200));
            continue;
        }
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0]->GetName(), c.answer);
        EXPECT_EQ(commands[0]->GetArgText("code"), c.code);
        // Both outcomes in one check: after "_error" the server must close within the limit, and
        // after "_result" the wait must run out with the connection still open.
        EXPECT_EQ(edge.WaitClosed(2000), std::string(c.answer) == "_error");
    }
}

TEST_F(LiveSyncTest, ConfigurationErrorsLeaveTheirRoleOut)
{
    RTMPTest::LogCapture log;
    LiveSyncSettings settings;
    settings.sourceSyncAddress = "host.example";
    settings.sourceSyncToken = "t";
    settings.sourceSyncPort = m_port;
    // Bad settings do not fail the call: it returns 0, logs an error for each role and leaves that
    // role's object null.
    EXPECT_EQ(LiveSyncConfigure(kLiveSyncSource | kLiveSyncEdge, 1, false, settings), 0);
    EXPECT_EQ(GetLiveSyncServer(), nullptr);
    EXPECT_EQ(GetLiveSyncClient(), nullptr);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "LocalServerSyncToken is empty"));
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "SourceServerSyncIP \"host.example\" is not a dotted IPv4 address"));
    settings.sourceSyncAddress = "127.0.0.1";
    // The address is valid now, so the empty token is the only reason left for the edge to be
    // missing.
    settings.sourceSyncToken = "";
    EXPECT_EQ(LiveSyncConfigure(kLiveSyncEdge, 1, false, settings), 0);
    EXPECT_EQ(GetLiveSyncClient(), nullptr);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "SourceServerSyncToken is empty"));
    // With neither role configured, the start has nothing to run and still succeeds.
    EXPECT_EQ(LiveSyncStart(), 0);
}

namespace {

// A source played by the test: it answers "connect" as told and counts the connects.
class TestSource : public IRD::IRDResponder {
public:
    void OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase* connection) override
    {
        // Held for the whole answer, so a test that changes the code under the same lock affects
        // whole answers only, and the connect count and token list stay in step.
        std::lock_guard<std::mutex> hold(lock);
        if (command.GetName() != "connect")
            return;
        ++connects;
        tokens.push_back(command.GetCommandText("token"));
        IRD::IRDMCmd reply;
        reply.SetName(answer);
        reply.SetTransactionId(command.GetTransactionId());
        reply.AddArgString("code", code);
        connection->Send(reply);
        // Any answer other than "_result" closes the connection, which is what makes the edge come
        // back or stop, depending on the code.
        if (answer == "_result") {
            IRD::IRDMCmd announce;
            MakeLiveSyncCommand(announce, "cam");
            connection->Send(announce);
        } else {
            connection->Close();
        }
    }
    int Connects()
    {
        std::lock_guard<std::mutex> hold(lock);
        return connects;
    }

    std::mutex lock;
    std::string answer = "_result";
    std::string code = IRD::kConnectSuccess;
    int connects = 0;
    std::vector<std::string> tokens;
};

// Globals because the pull function is a plain function pointer and cannot carry a test object
// with it. The lock is needed since the client may call RecordPull from another thread.
std::vector<std::string> g_pulled;
std::mutex g_pullLock;

int RecordPull(const char* name)
{
    std::lock_guard<std::mutex> hold(g_pullLock);
    g_pulled.push_back(name);
    return 0;
}

// Polls every 10 ms. The condition is tested before the deadline, so it is evaluated at least
// once; it may take locks, since none is held here.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

TEST_F(LiveSyncTest, EdgeConnectsWithItsTokenAndHandsAnnouncedStreamsToThePull)
{
    TestSource source;
    IRD::IRDServer server;
    LiveSyncClient* client = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartEdgeOf(source, server, client));
    // Installed before the start, because TestSource announces "cam" right after its "_result" and
    // the announcement could otherwise arrive with no pull set.
    client->SetPullFunction(RecordPull);
    EXPECT_EQ(client->SendLiveSync("cam"), 25);
    ASSERT_EQ(LiveSyncStart(), 0);
    ASSERT_TRUE(WaitUntil([&] { return client->IsConnected(); }));
    // A wait of its own: the client can already count as connected while the announcement that
    // follows the answer is still on its way.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> hold(g_pullLock);
        return g_pulled.size() == 1;
    }));
    EXPECT_EQ(g_pulled[0], "cam");
    std::lock_guard<std::mutex> hold(source.lock);
    // Exactly one entry, so this also checks that the edge connected once and did not dial again
    // after being accepted.
    EXPECT_EQ(source.tokens, std::vector<std::string>{"edge-token"});
}

TEST_F(LiveSyncTest, EdgeStopsOnAWrongTokenAndPausesBetweenReconnects)
{
    RTMPTest::LogCapture log;
    TestSource source;
    source.answer = "_error";
    source.code = IRD::kConnectRejected;  // not a reason to stop: the edge comes again
    IRD::IRDServer server;
    LiveSyncClient* client = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartEdgeOf(source, server, client));
    ASSERT_EQ(LiveSyncStart(), 0);
    // Pauses of 250, 500 and 1000 ms after the closes: a handful of connects, not a flood.
    std::this_thread::sleep_for(1500ms);
    int connects = source.Connects();
    // With those pauses the connects fall near 0, 250 and 750 ms, and the next near 1750 ms, so
    // about three are expected; the bounds leave room for a slow machine.
    EXPECT_GE(connects, 2);
    EXPECT_LE(connects, 5);
    EXPECT_FALSE(client->IsStopped());
    {
        std::lock_guard<std::mutex> hold(source.lock);
        // Only the code changes, the answer stays "_error". The next connect picks it up, and the
        // edge must now stop instead of pausing again.
        source.code = IRD::kConnectWrongToken;
    }
    ASSERT_TRUE(WaitUntil([&] { return client->IsStopped(); }));
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "The LiveSync source refused this edge"));
    int atStop = source.Connects();
    // Longer than the 2000 ms that would follow if the pauses kept doubling, so an edge that had
    // not really stopped would show up as one more connect.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(source.Connects(), atStop);
    EXPECT_EQ(client->Connect(), 25);
}

TEST_F(LiveSyncTest, ServerThatIsItsOwnEdgeKeepsItsSourceRole)
{
    LiveSyncSettings settings;
    // Both tokens are the same, so the token check would pass and only the random id can tell the
    // server that it is talking to itself.
    settings.localSyncToken = "same";
    settings.sourceSyncToken = "same";
    settings.sourceSyncAddress = "127.0.0.1";
    settings.sourceSyncPort = m_port;
    ASSERT_EQ(LiveSyncConfigure(kLiveSyncSource | kLiveSyncEdge, 1, false, settings), 0);
    ASSERT_EQ(LiveSyncStart(), 0);
    LiveSyncClient* client = GetLiveSyncClient();
    ASSERT_TRUE(WaitUntil([&] { return client->IsStopped(); }));
    EXPECT_FALSE(client->IsConnected());
    // Another edge is still served.
    IRDTest::IRDTestPeer edge;
    ASSERT_TRUE(edge.Connect(m_port));
    ASSERT_TRUE(edge.Send(*ConnectCommand("other", "same")));
    auto commands = Receive(edge);
    ASSERT_FALSE(commands.empty());
    // Nothing is published in this test, so no stream names are expected, and the first command is
    // the answer to the connect.
    EXPECT_EQ(commands[0]->GetArgText("code"), IRD::kConnectSuccess);
}

// The LiveSync objects have no orderly stop and their connections may be busy at any time: like
// QRZCore, the test program ends without running static destructors under them.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // _exit does not flush the standard streams, so buffered test output would be lost without
    // this.
    std::fflush(nullptr);
    _exit(result);
}
