// The token push to core servers: the service's IRD server against test IRD clients on loopback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "NWMP/NWRuntime.h"

#include "IRDFByteArray.h"
#include "IRDFScalars.h"
#include "IRDMCmd.h"
#include "IRDStatus.h"
#include "support/IRDTestPeer.h"
#include "RawRtmpClient.h"
#include "TokenRecord.h"
#include "TokenSyncServer.h"
#include "TokenTable.h"

using namespace std::chrono_literals;

namespace {

// Stopping in the destructor makes the runtime outlive whatever is declared after it in the
// fixture, since members are destroyed in reverse order.
struct Runtime : NW::NWRuntime {
    ~Runtime() { Stop(); }
};

// Gives -1 both for a missing member and for one that is not a double, so a test that expects a
// count or a lifetime fails on either.
double NumberOf(const IRD::IRDMCmd& command, const char* name)
{
    const auto* value = dynamic_cast<const IRD::IRDFDouble*>(command.GetArgMember(name));
    return value != nullptr ? value->m_value : -1;
}

class TokenSyncTest : public ::testing::Test {
protected:
    // The table is shared by the whole process, so tokens left by one test would change the record
    // counts the next one checks.
    void SetUp() override
    {
        // The process's table: only records that end do so.
        TokenTable::Get().ExpireTokens(UINT32_MAX);
        ASSERT_EQ(m_runtime.Start(NW::NWRuntime::kAll, 1, 1), 0);
    }
    void TearDown() override
    {
        // The server is stopped while the runtime it was started on still runs; the runtime itself
        // stops only when the fixture is destroyed.
        m_server.Stop();
        TokenTable::Get().ExpireTokens(UINT32_MAX);
    }
    void StartServer(const std::string& token)
    {
        // The first call hands over the runtime's parts and the service token, the second opens
        // the port.
        ASSERT_EQ(m_server.Start(m_runtime.GetTaskMgrB(), m_runtime.GetTaskMgrA(), m_runtime.GetTimerMgr(),
                                 m_runtime.GetIOManager(), m_runtime.GetRateScheduler(), token, false),
                  0);
        ASSERT_EQ(m_server.Start(m_port), 0);
    }
    std::string Issue(uint32_t duration, int32_t limit, const char* application)
    {
        TokenRecord record;
        record.m_duration = duration;
        record.m_limit = limit;
        record.SetApplication(application);
        // CreateToken fills in the record's token, so it has to come before the broadcast, which
        // sends that same record.
        EXPECT_EQ(TokenTable::Get().CreateToken(record), 0);
        m_server.BroadcastToken(record);
        return record.m_token;
    }
    // "000" with the token; the first answer.
    std::unique_ptr<IRD::IRDMCmd> Connect(IRDTest::IRDTestPeer& peer, const char* token)
    {
        EXPECT_TRUE(peer.Connect(m_port));
        IRD::IRDMCmd connect;
        connect.SetName("000");
        connect.SetTransactionId(1);
        // A null token leaves "006" out of the command altogether.
        if (token != nullptr) connect.AddCommandString("006", token);
        EXPECT_TRUE(peer.Send(connect));
        // Without a token no answer is expected, so the wait that has to run out is the short one.
        return peer.WaitCommand(token != nullptr ? 5000 : 500);
    }

    // Declared before the server, and so destroyed after it.
    Runtime m_runtime;
    TokenSyncServer m_server;
    uint16_t m_port = RawRtmp::FreePort();
};

TEST_F(TokenSyncTest, ConnectAnswersFollowTheServiceTokenExactly)
{
    StartServer("Service-Token");
    struct Case {
        const char* token;
        const char* name;
        const char* code;
        bool closed;
    };
    // The second case differs from the service token only in the case of its letters, which shows
    // that the comparison is exact.
    for (const Case& c : {Case{"Service-Token", "_result", IRD::kConnectSuccess, false},
                          Case{"service-token", "_error", IRD::kConnectWrongToken, true},
                          Case{"", "_error", IRD::kConnectWrongToken, true}}) {
        IRDTest::IRDTestPeer peer;
        auto answer = Connect(peer, c.token);
        ASSERT_NE(answer, nullptr) << c.token;
        EXPECT_EQ(answer->GetName(), c.name) << c.token;
        EXPECT_EQ(answer->GetTransactionId(), 1u);
        EXPECT_EQ(answer->GetArgText("001"), c.code) << c.token;
        // An accepted connection must still be open when the short wait ends; a refused one has
        // ten times as long to be closed.
        EXPECT_EQ(peer.WaitClosed(c.closed ? 3000 : 300), c.closed) << c.token;
    }
    IRDTest::IRDTestPeer silent;
    EXPECT_EQ(Connect(silent, nullptr), nullptr) << "a 000 without 006 gets no answer";
}

TEST_F(TokenSyncTest, AnEmptyServiceTokenAcceptsNobody)
{
    StartServer("");
    IRDTest::IRDTestPeer peer;
    auto answer = Connect(peer, "");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetArgText("001"), IRD::kConnectWrongToken);
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(TokenSyncTest, AcceptedClientsGetTheTableThenEveryNewTokenOthersNothing)
{
    StartServer("svc");
    // No client is connected yet, so these three can reach the peers only through the table.
    for (int i = 0; i < 3; ++i) Issue(600, 2, "live");
    IRDTest::IRDTestPeer first, second, stranger;
    for (IRDTest::IRDTestPeer* peer : {&first, &second}) {
        auto answer = Connect(*peer, "svc");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetName(), "_result");
        // The list is the second command after a connect, right behind "_result".
        auto list = peer->WaitCommand();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetName(), "005");
        EXPECT_EQ(NumberOf(*list, "007"), 3);
        // The list that follows a connect has no "001"; the one that answers a resync carries
        // "003" there.
        EXPECT_EQ(list->GetArgMember("001"), nullptr);
        const auto* bytes = dynamic_cast<const IRD::IRDFByteArray*>(list->GetArgMember("006"));
        ASSERT_NE(bytes, nullptr);
        // Each record is a fixed header and the four bytes of "live".
        EXPECT_EQ(bytes->Bytes().size(), 3u * (TokenRecord::kWireHeaderSize + 4));
    }
    // Connects but never sends "000", so it must be left out of the push.
    ASSERT_TRUE(stranger.Connect(m_port));
    // Waits at most 50 times 10 ms for both clients to be counted as accepted, so that the token
    // is issued to both.
    for (int i = 0; i < 50 && m_server.AcceptedCount() < 2; ++i) std::this_thread::sleep_for(10ms);
    std::string token = Issue(30, -1, "vod");
    for (IRDTest::IRDTestPeer* peer : {&first, &second}) {
        auto push = peer->WaitCommand();
        ASSERT_NE(push, nullptr);
        EXPECT_EQ(push->GetName(), "008");
        EXPECT_EQ(push->GetArgText("006"), token);
        EXPECT_EQ(NumberOf(*push, "009"), 30);
        // The limit of -1 travels as an unsigned 32-bit number, 4294967295.
        EXPECT_EQ(NumberOf(*push, "010"), 4294967295.0) << "no limit";
        EXPECT_EQ(push->GetArgText("011"), "vod");
    }
    // Checked after both accepted clients have their push, so the silence is not just a push that
    // is still to come.
    EXPECT_EQ(stranger.WaitCommand(300), nullptr);
}

TEST_F(TokenSyncTest, ResyncSendsTheTableOrClosesOnAnEmptyOne)
{
    StartServer("svc");
    IRDTest::IRDTestPeer peer;
    // The table is empty at this point, and the reads below expect no list behind the answer: the
    // next command has to be the push.
    ASSERT_NE(Connect(peer, "svc"), nullptr);
    IRD::IRDMCmd resync;
    resync.SetName("002");
    resync.SetTransactionId(2);
    Issue(600, 1, "live");
    ASSERT_NE(peer.WaitCommand(), nullptr); // the new token's "008"
    ASSERT_TRUE(peer.Send(resync));
    auto list = peer.WaitCommand();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetName(), "005");
    EXPECT_EQ(list->GetArgText("001"), "003");
    EXPECT_EQ(NumberOf(*list, "007"), 1);

    // Ends the 600 second token, so the same resync command now meets an empty table.
    TokenTable::Get().ExpireTokens(UINT32_MAX);
    ASSERT_TRUE(peer.Send(resync));
    auto answer = peer.WaitCommand();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetName(), "_error");
    // The error carries the transaction id of the resync, not that of the connect.
    EXPECT_EQ(answer->GetTransactionId(), 2u);
    EXPECT_EQ(answer->GetArgText("001"), "004");
    EXPECT_TRUE(peer.WaitClosed());
}

} // namespace

// IRD connections may be busy at any time: the test program ends without running static
// destructors under them.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // _exit does not flush the stdio buffers, so test output still held there would be lost.
    std::fflush(nullptr);
    _exit(result);
}
