// What one client can take of a running QRZCore: the kept history of a stream without key
// frames, a flood of "createStream", and connection slots held by peers that send nothing.
#include "CoreProcess.h"

#include "AMFScalars.h"
#include "support/CommandClient.h"

namespace {

using namespace std::chrono_literals;
using CoreTest::Process;
using CoreTest::RssKib;
using RawRtmp::Client;
using RawRtmp::Message;
using RTMPTest::CommandClient;
using LimitsTest = CoreTest::CoreFolderTest;

constexpr long kKeptCapKib = 16 * 1024;

std::vector<uint8_t> VideoFrame(bool key, size_t size)
{
    std::vector<uint8_t> frame(size, 0x55);
    frame[0] = key ? 0x17 : 0x27;
    frame[1] = 1;
    return frame;
}

// A raw client connected to "live" with one stream publishing the name.
void StartPublishing(CommandClient& client, uint16_t port, const char* name)
{
    ASSERT_TRUE(client.OpenLive(port));
    ASSERT_EQ(client.Publish(1, name, "live"), "NetStream.Publish.Start");
}

TEST_F(LimitsTest, StreamWithoutKeyFramesKeepsABoundedHistory)
{
    Process core;
    ASSERT_TRUE(Start(core, {}));
    CommandClient publisher;
    ASSERT_NO_FATAL_FAILURE(StartPublishing(publisher, m_port, "nokey"));
    long before = RssKib(core.Pid());
    // 90 MB of video after one key frame, 60 s of stream time.
    ASSERT_TRUE(publisher.SendMessage(6, 9, 1, VideoFrame(true, 60000), 0));
    for (uint32_t i = 1; i < 1500; ++i) ASSERT_TRUE(publisher.SendMessage(6, 9, 1, VideoFrame(false, 60000), i * 40));
    // The answer comes after every frame has been taken.
    ASSERT_EQ(publisher.CreateStream(), 2u);
    long grown = RssKib(core.Pid()) - before;
    std::printf("RSS after 90 MB without key frames: +%ld KiB\n", grown);
    if (CoreTest::kRssMeaningful) {
        EXPECT_LT(grown, kKeptCapKib + 24 * 1024);
    }

    // The first key frame is gone: a late joiner gets no video until the next one.
    CommandClient player;
    ASSERT_TRUE(player.OpenLive(m_port));
    player.Play(1, "nokey");
    Message message;
    size_t videoBytes = 0;
    while (player.ReadMessage(message, 1000) == Client::kMessage)
        if (message.type == 9) videoBytes += message.payload.size();
    EXPECT_EQ(videoBytes, 0u);
    ASSERT_TRUE(publisher.SendMessage(6, 9, 1, VideoFrame(true, 1000), 60000));
    ASSERT_TRUE(player.WaitFor(9, message, 5000));
    EXPECT_EQ(message.payload.at(0), 0x17);
    core.Kill();
}

TEST_F(LimitsTest, CreateStreamFloodIsRefusedBeyondTheOpenStreamLimit)
{
    Process core;
    ASSERT_TRUE(Start(core, {}));
    CommandClient client;
    ASSERT_TRUE(client.Open(m_port));
    ASSERT_EQ(client.ConnectCode("live"), "NetConnection.Connect.Success");
    long before = RssKib(core.Pid());
    constexpr int kBatch = 1000;
    int succeeded = 0;
    int failed = 0;
    for (int sent = 0; sent < 100000; sent += kBatch) {
        for (int i = 0; i < kBatch; ++i) client.Call("createStream", 2);
        for (int i = 0; i < kBatch; ++i) {
            RTMP::MCommand reply;
            ASSERT_TRUE(client.ReadCommand(reply)) << "after " << sent + i;
            std::string name = reply.Name();
            if (name == "_result") ++succeeded;
            else if (client.Code(reply) == "NetStream.CreateStream.Failed") ++failed;
        }
    }
    EXPECT_EQ(succeeded, 64);
    EXPECT_EQ(failed, 100000 - 64);
    long grown = RssKib(core.Pid()) - before;
    std::printf("RSS after 100,000 createStream: +%ld KiB\n", grown);
    if (CoreTest::kRssMeaningful) {
        EXPECT_LT(grown, 8 * 1024);
    }
    // Still working: a deleted stream frees its slot.
    client.Call("deleteStream", 0, new AMFUtils::AMFNumber(1));
    EXPECT_EQ(client.CreateStream(), 100000u + 1);
    core.Kill();
}

TEST_F(LimitsTest, SilentConnectionsAreClosedAfterTheTimeoutAndFreeTheirSlots)
{
    WriteConfig("<PrefItem name=\"MaximumConnections\" type=\"SInt32\">4</PrefItem>\n"
                        "<PrefItem name=\"RtmpTimeout\" type=\"UInt32\">2</PrefItem>\n"
                        "<PrefItem name=\"ActiveCheckInterval\" type=\"SInt32\">1</PrefItem>\n");
    Process core;
    ASSERT_TRUE(Start(core, {}));
    // No handshake; a handshake only; a connect; a play of a name nobody publishes.
    CommandClient silent[4];
    ASSERT_TRUE(silent[0].Connect(m_port));
    ASSERT_TRUE(silent[1].Connect(m_port) && silent[1].Handshake());
    for (int i = 2; i < 4; ++i) {
        ASSERT_TRUE(silent[i].Open(m_port));
        ASSERT_EQ(silent[i].ConnectCode("live"), "NetConnection.Connect.Success");
    }
    ASSERT_EQ(silent[3].CreateStream(), 1u);
    silent[3].Play(1, "nobody");
    // Every slot is taken (the probe of Listening() may still hold one for a moment).
    std::this_thread::sleep_for(300ms);
    Client refused;
    ASSERT_TRUE(refused.Connect(m_port));
    EXPECT_TRUE(refused.ClosedWithoutBytes(2000));

    auto start = std::chrono::steady_clock::now();
    for (CommandClient& client : silent) {
        Message message;
        while (client.ReadMessage(message, 20000) == Client::kMessage) {
        }
        EXPECT_EQ(client.LastRead(), Client::kClosed);
    }
    // The time-out plus at most one check period.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 14s);
    CommandClient player;
    ASSERT_TRUE(player.Open(m_port));
    EXPECT_EQ(player.ConnectCode("live"), "NetConnection.Connect.Success");
    core.Kill();
}

// Every refused handshake is the client's doing: a flood of them writes a bounded number of lines.
TEST_F(LimitsTest, RefusedHandshakesWriteABoundedNumberOfLines)
{
    Process core;
    ASSERT_TRUE(Start(core, {}));
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 300; ++i) {
        Client client;
        ASSERT_TRUE(client.Connect(m_port));
        const uint8_t badVersion = 9;
        ASSERT_TRUE(client.SendBytes(&badVersion, 1));
        EXPECT_TRUE(client.ClosedWithoutBytes(2000));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    core.Kill();
    std::string log = Log();
    size_t lines = 0;
    for (size_t at = log.find("doesn't support this RTMP version"); at != std::string::npos;
         at = log.find("doesn't support this RTMP version", at + 1))
        ++lines;
    EXPECT_GE(lines, 10u);
    EXPECT_LE(double(lines), 10 * (seconds + 2)) << lines << " lines in " << seconds << " s";
}

} // namespace
