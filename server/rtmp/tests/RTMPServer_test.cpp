/*
 * Starts a server inside the test process on a free loopback port and drives it with raw client
 * sockets, checking replies, time limits, connection counts and shutdown by what the client sees.
 * StartServer has to run before any client connects, because it also chooses the port that
 * Connected uses. The server's state changes while the test thread runs, so the tests poll with
 * WaitUntil or read with a time limit before they compare anything. The fixture shares one server
 * per test, and the clients are locals of the test body, so they close before the server is
 * destroyed.
 */
#include "RTMPServer.h"

#include "NWMP/NWConnStatsMgr.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "PacketParser.h"
#include "RawRtmpClient.h"
#include "support/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using RawRtmp::Client;
using RawRtmp::Message;

// Keeps the value of each count event in order of arrival, so that a test can compare the whole
// sequence and not only the latest count.
class CountingServer : public RTMP::RTMPServer {
public:
    // Stopped here, while the counts still exist for the last observer calls.
    ~CountingServer() override { Stop(); }
    int OnEvent(uint32_t code, uint32_t value, uint32_t) override
    {
        // Events can arrive while the test thread is inside Counts(), so both sides take the same
        // lock.
        std::lock_guard<std::mutex> hold(m_lock);
        if (code == kConnectionCountChanged) m_counts.push_back(value);
        return 0;
    }
    // Returns a copy made under the lock; a reference would let the test read the vector while an
    // event appends to it.
    std::vector<uint32_t> Counts()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_counts;
    }

private:
    std::mutex m_lock;
    std::vector<uint32_t> m_counts;
};

// The limits are in seconds. The defaults of 1000 lie far beyond the length of a test, so a test
// that lowers one limit sees that one act and not the others.
struct Settings {
    uint32_t maxConnections = 100;
    uint32_t activeCheckInterval = 1000;
    uint32_t rtmpTimeout = 1000;
    uint32_t realRtmpTimeout = 1000;
};

class RTMPServerTest : public ::testing::Test {
protected:
    // Void because the gtest ASSERT macros return from the function they stand in without a value.
    // The limits are set before Start, so they already hold for the first connection.
    void StartServer(const Settings& settings)
    {
        // Init comes first: the connection manager is used right after it, and Start without Init
        // is refused.
        ASSERT_EQ(m_server.Init(2, settings.maxConnections, 0, false), 0);
        // Checks every 200 ms instead of 10 s, so that the time limits show within a second or two.
        m_server.GetConnMgr()->SetCheckPeriod(200);
        m_server.SetActiveCheckInterval(settings.activeCheckInterval);
        m_server.SetRtmpTimeout(settings.rtmpTimeout);
        m_server.SetRealRtmpTimeout(settings.realRtmpTimeout);
        m_port = RawRtmp::FreePort();
        ASSERT_EQ(m_server.Start(nullptr, m_port), 0);
    }
    // A client that has completed the handshake.
    void Connected(Client& client)
    {
        ASSERT_TRUE(client.Connect(m_port));
        ASSERT_TRUE(client.Handshake());
    }
    // Polls every 10 ms. The condition is tested before the deadline, so one that already holds
    // costs no wait, and it gets a last test after the final sleep.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // gtest builds a new fixture for each test, so no counts or connections carry over from one
    // test to the next.
    CountingServer m_server;
    uint16_t m_port = 0;
};

TEST_F(RTMPServerTest, ConnectToAnUnknownApplicationGetsAnErrorAndTheClose)
{
    StartServer({});
    Client client;
    Connected(client);
    ASSERT_TRUE(client.SendConnect("test"));

    // The first message has to be the error itself; type 20 is an AMF0 command. The close check at
    // the end also fails if another byte follows it.
    Message message;
    ASSERT_EQ(client.ReadMessage(message, 5000), Client::kMessage);
    EXPECT_EQ(message.type, 20u);
    EXPECT_TRUE(message.Contains("_error"));
    EXPECT_TRUE(message.Contains("NetConnection.Connect.InvalidApp"));
    EXPECT_FALSE(message.Contains("Success"));
    EXPECT_TRUE(client.ClosedWithoutBytes(5000));
}

struct AckCase {
    uint32_t clientWindow; // 0: the server's default window
    uint32_t expectedAcks;
};

// Joins the server fixture with the parameter interface, so that each window size runs against its
// own server.
class AckTest : public RTMPServerTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(AckTest, AcknowledgesEveryHalfWindow)
{
    StartServer({});
    Client client;
    Connected(client);
    // Counts what the client writes after the handshake: 12 bytes of format-0 chunk header plus
    // the payload for each message.
    uint64_t sent = 0;
    auto count = [&](size_t payload) { sent += 12 + payload; };
    // SendMessage does not split its payload, so the chunk size must be raised above 60000 before
    // the audio is sent.
    ASSERT_TRUE(client.SetChunkSize(65535));
    count(4);
    if (GetParam().clientWindow != 0) {
        uint32_t w = GetParam().clientWindow;
        // Type 5 is Window Acknowledgement Size, a 32-bit number with the high byte first.
        ASSERT_TRUE(client.SendMessage(2, 5, 0, {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)}));
        count(4);
    }
    // Audio on stream 0 is ignored, but its bytes count.
    std::vector<uint8_t> audio(60000, 0xaf);
    while (sent < 1300000) {
        ASSERT_TRUE(client.SendMessage(4, 8, 0, audio));
        count(audio.size());
    }

    std::vector<uint32_t> acks;
    Message message;
    // Ends after 3 seconds without a message, or on a close, so a surplus acknowledgement is
    // collected and fails the count below.
    while (client.ReadMessage(message, 3000) == Client::kMessage)
        if (message.type == 3) acks.push_back(message.U32(0));
    ASSERT_EQ(acks.size(), GetParam().expectedAcks);
    // Acknowledgement i carries a running byte total, so it must have reached i + 1 half windows
    // and cannot exceed what was sent.
    uint32_t half = (GetParam().clientWindow != 0 ? GetParam().clientWindow : 2500000) / 2;
    for (size_t i = 0; i < acks.size(); ++i) {
        EXPECT_GE(acks[i], half * (i + 1));
        EXPECT_LE(acks[i], sent);
    }
}

// The loop stops after 22 audio messages, at about 1320000 bytes. Half of the default 2500000 is
// 1250000, which is passed once. Half of 1000000 is 500000, which is passed at 500000 and 1000000
// but not at 1500000, hence two.
INSTANTIATE_TEST_SUITE_P(Windows, AckTest, ::testing::Values(AckCase{0, 1}, AckCase{1000000, 2}));

TEST_F(RTMPServerTest, PingsAfterTheActiveCheckInterval)
{
    Settings settings;
    settings.activeCheckInterval = 1;
    StartServer(settings);
    Client client;
    Connected(client);
    Message message;
    ASSERT_TRUE(client.WaitFor(4, message, 5000));
    // U16 does not check bounds, so the size is asserted first: two bytes of event type and four
    // of event data.
    ASSERT_GE(message.payload.size(), 6u);
    EXPECT_EQ(message.U16(0), 6); // ping request
}

// Idle means nothing received: the server's own pings do not keep a silent peer open, and a peer
// that answers them stays.
TEST_F(RTMPServerTest, PingsKeepOnlyAnsweringPeersOpen)
{
    Settings settings;
    settings.activeCheckInterval = 1;
    // Longer than the ping interval, so a peer has time to receive a ping and answer it before it
    // counts as idle.
    settings.rtmpTimeout = 2;
    StartServer(settings);
    Client silent;
    Connected(silent);
    Client answering;
    Connected(answering);
    auto start = std::chrono::steady_clock::now();
    int pings = 0;
    // Five seconds is more than twice the idle limit, so a connection still open at the end was
    // kept by its answers.
    while (std::chrono::steady_clock::now() - start < 5s) {
        // A new object each time round: after a time-out it still has type 0, so an earlier ping
        // is not answered twice.
        Message message;
        if (answering.ReadMessage(message, 100) == Client::kClosed) break;
        if (message.type == 4 && message.U16(0) == 6) {
            ++pings;
            std::vector<uint8_t> pong(message.payload);
            // The answer repeats the ping's payload and changes only the low byte of the event
            // type, from 6 (request) to 7 (response).
            pong[1] = 7;
            ASSERT_TRUE(answering.SendMessage(2, 4, 0, pong));
        }
    }
    EXPECT_GE(pings, 2);
    EXPECT_NE(answering.LastRead(), Client::kClosed);
    // The silent one was pinged too, and closed all the same.
    Message message;
    // Pings may still wait in the socket, so they are read off until the read reports something
    // else, which must be the close and not a time-out.
    Client::Read read = Client::kMessage;
    while (read == Client::kMessage) read = silent.ReadMessage(message, 1000);
    EXPECT_EQ(read, Client::kClosed);
}

TEST_F(RTMPServerTest, ClosesAnIdleConnectionAfterRtmpTimeout)
{
    Settings settings;
    // The ping interval stays at 1000, since a ping before the close would make ClosedWithoutBytes
    // fail.
    settings.rtmpTimeout = 1;
    StartServer(settings);
    Client client;
    Connected(client);
    EXPECT_TRUE(client.ClosedWithoutBytes(6000));
}

TEST_F(RTMPServerTest, ClosesABusyConnectionAfterRealRtmpTimeout)
{
    Settings settings;
    settings.realRtmpTimeout = 1;
    StartServer(settings);
    Client client;
    Connected(client);
    bool closed = false;
    // Sends about every 100 ms for up to 6 seconds, so the connection is never idle and only the
    // limit under test can end it.
    for (int i = 0; i < 60 && !closed; ++i) {
        // The result is ignored because sending may fail once the server has closed; the read on
        // the next line detects the close.
        client.SendMessage(4, 8, 0, std::vector<uint8_t>(10, 1));
        closed = client.ClosedWithoutBytes(100);
    }
    EXPECT_TRUE(closed);
}

TEST_F(RTMPServerTest, UnsupportedVersionIsClosedBeforeAnyByte)
{
    StartServer({});
    Client client;
    ASSERT_TRUE(client.Connect(m_port));
    // The clients in these tests use 3 or 6. Only this one byte is sent, so the server has to
    // decide without waiting for the 1536 bytes that follow it in a handshake.
    uint8_t c0 = 5;
    ASSERT_TRUE(client.SendBytes(&c0, 1));
    EXPECT_TRUE(client.ClosedWithoutBytes(5000));
}

TEST_F(RTMPServerTest, ConnectionBeyondTheLimitIsClosedWithoutBytes)
{
    Settings settings;
    settings.maxConnections = 2;
    StartServer(settings);
    Client first, second;
    Connected(first);
    Connected(second);

    Client third;
    // The TCP connect itself succeeds; the refusal shows as a close before any byte.
    ASSERT_TRUE(third.Connect(m_port));
    EXPECT_TRUE(third.ClosedWithoutBytes(5000));

    first.Close();
    // The place is free only when the server has noticed the close. Without this wait the fourth
    // client could still be over the limit.
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetConnMgr()->GetCount() == 1; }));
    Client fourth;
    ASSERT_TRUE(fourth.Connect(m_port));
    EXPECT_TRUE(fourth.Handshake());
}

TEST_F(RTMPServerTest, ObserverSeesEveryChangeOfTheLiveCount)
{
    StartServer({});
    {
        Client first, second;
        Connected(first);
        Connected(second);
        ASSERT_TRUE(WaitUntil([&] { return m_server.Counts().size() == 2; }));
        EXPECT_EQ(m_server.Counts(), (std::vector<uint32_t>{1, 2}));
        second.Close();
        // One close makes two events, so the wait is for four entries and not three.
        ASSERT_TRUE(WaitUntil([&] { return m_server.Counts().size() == 4; }));
        // Leaving the live list and being deleted each report the count after the removal.
        EXPECT_EQ(m_server.Counts(), (std::vector<uint32_t>{1, 2, 1, 1}));
    }
    // The end of the block has closed the first client as well, which leaves no connection.
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetConnMgr()->GetConnectionCount() == 0; }));
}

TEST_F(RTMPServerTest, StopClosesEveryConnectionBeforeReturning)
{
    StartServer({});
    Client first, second;
    Connected(first);
    Connected(second);
    // Both must be on the live list first, or Stop might run before the server has taken them in.
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetConnMgr()->GetCount() == 2; }));
    m_server.Stop();
    // The manager does not outlive Stop, so a pointer fetched earlier must not be used after it.
    // The server's destructor calls Stop again, so a second call has to be harmless.
    EXPECT_EQ(m_server.GetConnMgr(), nullptr);
    EXPECT_TRUE(first.ClosedWithoutBytes(5000));
    EXPECT_TRUE(second.ClosedWithoutBytes(5000));
}

// One chunk size with the length of the command that tries it out. The last field tells whether a
// reply is expected, which is not the same as whether the size was accepted.
struct ChunkSizeCase {
    uint32_t size;
    // Bytes of string arguments in the command.
    size_t padding;
    bool applied;
};

class ChunkSizeTest : public RTMPServerTest, public ::testing::WithParamInterface<ChunkSizeCase> {};

// A command in one chunk only parses when the client's chunk size was taken.
TEST_P(ChunkSizeTest, SizesFrom1ToTheMessageLimitAreApplied)
{
    StartServer({});
    Client client;
    Connected(client);
    ASSERT_TRUE(client.SetChunkSize(GetParam().size));
    // AMF0 strings hold up to 65535 bytes.
    std::vector<std::string> arguments(GetParam().padding / 30000, std::string(30000, 's'));
    // The rest after the full strings: 69000 gives two of 30000 and one of 9000, while 150000
    // gives five and an empty one.
    arguments.push_back(std::string(GetParam().padding % 30000, 's'));
    ASSERT_TRUE(client.SendCommand("createStream", arguments));
    Message message;
    // Waiting for a reply is long, waiting to be sure none comes short.
    bool replied = client.WaitFor(20, message, GetParam().applied ? 5000 : 1500);
    EXPECT_EQ(replied, GetParam().applied);
    if (replied) {
        EXPECT_TRUE(message.Contains("_result"));
    }
}

// A padding of 270 already exceeds the initial chunk size of 128, so an ignored size leaves the
// command unreadable, as with 0. In the last case 100000 is a valid size, but the command is
// longer and is written without the chunk header due after 100000 bytes, so no reply comes.
INSTANTIATE_TEST_SUITE_P(Sizes, ChunkSizeTest,
                         ::testing::Values(ChunkSizeCase{4096, 270, true}, ChunkSizeCase{65535, 270, true},
                                           ChunkSizeCase{0, 270, false}, ChunkSizeCase{70000, 69000, true},
                                           ChunkSizeCase{RTMP::PacketParser::kDefaultMaxMessageSize, 200000, true},
                                           ChunkSizeCase{100000, 150000, false}));

TEST_F(RTMPServerTest, ChunkSizeAboveTheMessageLimitClosesTheConnectionWithOneLine)
{
    StartServer({});
    // Capturing starts before the client connects, so the line cannot be missed.
    RTMPTest::LogCapture log;
    Client client;
    Connected(client);
    ASSERT_TRUE(client.SetChunkSize(RTMP::PacketParser::kDefaultMaxMessageSize + 1));
    EXPECT_TRUE(client.ClosedWithoutBytes(5000));
    size_t logged = 0;
    for (const std::string& line : log.Lines())
        if (line.find("Set Chunk Size of 8388609 bytes exceeds the message size limit of 8388608 bytes") !=
            std::string::npos)
            ++logged;
    EXPECT_EQ(logged, 1u);
}

TEST_F(RTMPServerTest, UnknownUserControlTypesAreLoggedAndIgnored)
{
    StartServer({});
    RTMPTest::LogCapture log;
    Client client;
    Connected(client);
    ASSERT_TRUE(client.SendMessage(2, 4, 0, {0, 6, 0, 0, 0, 1})); // ping request: silent
    ASSERT_TRUE(client.SendMessage(2, 4, 0, {0, 7, 0, 0, 0, 1})); // ping response: silent
    ASSERT_TRUE(client.SendMessage(2, 4, 0, {0, 9, 0, 0, 0, 1}));
    // The reply to this later command shows that the server has got past the three control
    // messages, so the log can be read without a sleep.
    ASSERT_TRUE(client.SendCommand("releaseStream", "x"));
    Message message;
    ASSERT_TRUE(client.WaitFor(20, message, 5000));
    EXPECT_TRUE(message.Contains("_result"));
    std::vector<std::string> lines = log.Lines();
    size_t logged = 0;
    for (const std::string& line : lines)
        if (line.find("Unrecognized user control type, ignored!") != std::string::npos) ++logged;
    EXPECT_EQ(logged, 1u);
}

TEST_F(RTMPServerTest, LiveConnectionsHaveUniqueClientIdsAndRecords)
{
    StartServer({});
    Client clients[3];
    for (Client& client : clients) {
        Connected(client);
    }
    RTMP::NetConnMgr* manager = m_server.GetConnMgr();
    ASSERT_TRUE(WaitUntil([&] { return manager->GetCount() == 3; }));
    std::set<std::string> ids;
    // The callback is a plain function pointer and cannot capture, so the set travels through the
    // context argument. Equal ids would merge in the set, and the size check would fail.
    manager->ForEach(
        [](NW::NWConnStatsRecord* record, void* context) {
            static_cast<std::set<std::string>*>(context)->insert(record->m_clientId.c_str());
            return 1;
        },
        &ids);
    ASSERT_EQ(ids.size(), 3u);
    for (const std::string& id : ids) {
        ASSERT_EQ(id.size(), 8u);
        for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
        // The lookup gives 0 for a live id and 23 for an empty, null or unknown one.
        EXPECT_EQ(manager->ForClient(id.c_str(), [](void*, void*) { return 1; }, nullptr), 0);
    }
    EXPECT_EQ(manager->ForClient("", [](void*, void*) { return 1; }, nullptr), 23);
    EXPECT_EQ(manager->ForClient(nullptr, [](void*, void*) { return 1; }, nullptr), 23);
    EXPECT_EQ(manager->ForClient("zzzzzzzz", [](void*, void*) { return 1; }, nullptr), 23);
    // A close event posted by id ends that connection only.
    EXPECT_EQ(manager->PostToClient("zzzzzzzz", 3u << 16, nullptr, 0, 0, nullptr), 23);
    ASSERT_EQ(manager->PostToClient(ids.begin()->c_str(), 3u << 16, nullptr, 0, 0, nullptr), 0);
    // Posting does not wait for the close, so the count is polled until it falls from 3 to 2.
    EXPECT_TRUE(WaitUntil([&] { return manager->GetCount() == 2; }));
}

// Uses no fixture, because StartServer would call Init. The destructor still calls Stop, here on a
// server that never started.
TEST(RTMPServerInit, StartBeforeInitIsRefused)
{
    CountingServer server;
    EXPECT_EQ(server.Start(nullptr, 1935), 25);
}

} // namespace
