// The bytes that players of one live stream receive, read back with the server's own chunk
// parser: players on different message streams and a late joiner each get the publisher's
// messages whole, in order, with their own stream id and the publisher's timestamps.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "PacketParser.h"
#include "NetConnMgr.h"
#include "RTMPServer.h"
#include "TaskTestSupport.h"
#include "TempFolder.h"
#include "RecordRoot.h"
#include "support/CommandClient.h"

namespace {

using namespace RTMP;
using namespace std::chrono_literals;
using RTMPTest::CommandClient;

struct Received {
    uint32_t type;
    uint32_t streamId;
    uint32_t timestamp;
    std::vector<uint8_t> payload;
};

// Reassembles what a socket delivers with PacketParser, applying the server's Set Chunk Size.
class Reader : public IChunkHandler {
public:
    int OnChunk(PHeader& header, const uint8_t* bytes, uint32_t length) override
    {
        std::vector<uint8_t>& partial = m_partial[header.channel];
        if (header.chunkType == PHeader::kFirstChunk || header.chunkType == PHeader::kOnlyChunk) partial.clear();
        partial.insert(partial.end(), bytes, bytes + length);
        if (header.chunkType != PHeader::kLastChunk && header.chunkType != PHeader::kOnlyChunk) return 0;
        if (header.type == 1 && partial.size() == 4)
            m_parser.SetChunkSize(uint32_t(partial[0]) << 24 | partial[1] << 16 | partial[2] << 8 | partial[3]);
        m_messages.push_back({header.type, header.streamId, header.timestamp, partial});
        return 0;
    }
    // Reads from the socket until it has been quiet for the time.
    void Drain(int fd, int quietMs)
    {
        uint8_t buffer[65536];
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, quietMs) <= 0) return;
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            m_parser.GetBuffer().Write(buffer, uint32_t(n));
            ASSERT_EQ(m_parser.Parse(), PacketParser::kOk);
        }
    }
    std::vector<Received> Media(uint32_t type) const
    {
        std::vector<Received> out;
        for (const Received& r : m_messages)
            if (r.type == type && !r.payload.empty()) out.push_back(r);
        return out;
    }

private:
    PacketParser m_parser{this};
    std::map<uint32_t, std::vector<uint8_t>> m_partial;
    std::vector<Received> m_messages;
};

class LiveDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRecordRoot(m_dir.File(""));
        ASSERT_EQ(m_server.Init(4, 100, 0, false), 0);
        m_port = RawRtmp::FreePort();
        ASSERT_EQ(m_server.Start(nullptr, m_port), 0);
    }
    void TearDown() override { m_server.Stop(); }
    // Connects and plays on the stream id given (streams before it are created and left idle).
    void Play(CommandClient& player, uint32_t streamId)
    {
        ASSERT_TRUE(player.OpenLive(m_port, streamId));
        player.Play(streamId, "shared");
    }

    NW::test::TempFolder m_dir;
    RTMPServer m_server;
    uint16_t m_port = 0;
};

std::vector<uint8_t> Frame(uint32_t i, size_t size)
{
    std::vector<uint8_t> body(size);
    for (size_t b = 0; b < size; ++b) body[b] = uint8_t(i * 31 + b);
    body[0] = i % 10 == 0 ? 0x17 : 0x27;
    body[1] = 1;
    return body;
}

TEST_F(LiveDeliveryTest, PlayersOnOtherStreamsAndALateJoinerGetThePublishersMessagesWhole)
{
    CommandClient publisher;
    ASSERT_TRUE(publisher.OpenLive(m_port));
    ASSERT_EQ(publisher.Publish(1, "shared", "live"), "NetStream.Publish.Start");
    CommandClient first;
    CommandClient second;
    ASSERT_NO_FATAL_FAILURE(Play(first, 1));
    ASSERT_NO_FATAL_FAILURE(Play(second, 3));
    std::this_thread::sleep_for(200ms);
    // Frames of many sizes (several 4096-byte chunks, exactly one, and small), with audio between.
    const size_t sizes[] = {10000, 4096, 300, 9000, 2};
    std::vector<std::vector<uint8_t>> video;
    auto publish = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) {
            video.push_back(Frame(i, sizes[i % 5]));
            ASSERT_TRUE(publisher.SendMessage(6, 9, 1, video.back(), 1000 + i * 40));
            ASSERT_TRUE(publisher.SendMessage(4, 8, 1, {0x2F, uint8_t(i)}, 1000 + i * 40 + 5));
        }
    };
    publish(0, 25);
    CommandClient late;
    ASSERT_NO_FATAL_FAILURE(Play(late, 2));
    std::this_thread::sleep_for(200ms);
    publish(25, 40);

    struct Case {
        CommandClient* player;
        uint32_t streamId;
        size_t firstFrame;  // the key frame it starts at
    } cases[] = {{&first, 1, 0}, {&second, 3, 0}, {&late, 2, 20}};
    for (const Case& c : cases) {
        Reader reader;
        reader.Drain(c.player->Fd(), 500);
        std::vector<Received> frames = reader.Media(9);
        ASSERT_GE(frames.size(), video.size() - c.firstFrame) << "stream " << c.streamId;
        // A late joiner may start at an earlier key frame that is still kept.
        size_t offset = video.size() - frames.size();
        ASSERT_LE(offset, c.firstFrame);
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].streamId, c.streamId);
            EXPECT_EQ(frames[i].timestamp, 1000 + (offset + i) * 40) << "frame " << offset + i;
            EXPECT_EQ(frames[i].payload, video[offset + i]) << "frame " << offset + i;
        }
        EXPECT_EQ(frames.front().payload[0], 0x17);
        std::vector<Received> audio = reader.Media(8);
        ASSERT_FALSE(audio.empty());
        for (const Received& a : audio) EXPECT_EQ(a.timestamp % 40, 5u);
    }
}

// The playback tick (every 500 ms) runs while a live connection has a stream that waits for it,
// a live publisher: a player alone leaves its timer at rest, a publisher starts it, and once the
// publisher has gone one more tick finds nobody and stops it.
TEST_F(LiveDeliveryTest, ThePlaybackTickRunsOnlyWhileAPublisherWaitsForIt)
{
    NetConnMgr* manager = m_server.GetConnMgr();
    NW::test::DeadlineClock clock(m_server.GetTimerMgr(), m_server.GetTaskMgrB(), NetConnMgr::kPlaybackPeriodMs);
    CommandClient player;
    ASSERT_NO_FATAL_FAILURE(Play(player, 1));
    uint32_t ticks = manager->GetPlaybackTicks();
    ASSERT_TRUE(clock.Pass(4));
    EXPECT_EQ(manager->GetPlaybackTicks(), ticks);

    auto publisher = std::make_unique<CommandClient>();
    ASSERT_TRUE(publisher->OpenLive(m_port));
    ASSERT_EQ(publisher->Publish(1, "shared", "live"), "NetStream.Publish.Start");
    ASSERT_TRUE(clock.Pass(3));
    EXPECT_GE(manager->GetPlaybackTicks(), ticks + 1);

    publisher.reset();
    ASSERT_TRUE(NW::test::WaitFor([&] { return manager->GetConnectionCount() == 1; }));
    ASSERT_TRUE(clock.Pass(2));
    ticks = manager->GetPlaybackTicks();
    ASSERT_TRUE(clock.Pass(4));
    EXPECT_EQ(manager->GetPlaybackTicks(), ticks);
}

// Players that join and leave all the time while the publisher sends: each one that stays long
// enough gets video, and none leaves anything behind (run it under the sanitizers).
TEST_F(LiveDeliveryTest, TwoHundredPlayersJoinAndLeaveWhileThePublisherRuns)
{
    CommandClient publisher;
    ASSERT_TRUE(publisher.OpenLive(m_port));
    ASSERT_EQ(publisher.Publish(1, "shared", "live"), "NetStream.Publish.Start");
    std::atomic<bool> running{true};
    std::thread feed([&] {
        for (uint32_t i = 0; running; ++i) {
            if (!publisher.SendMessage(6, 9, 1, Frame(i, 3000), i * 40)) return;
            std::this_thread::sleep_for(5ms);
        }
    });
    std::atomic<int> withVideo{0};
    std::vector<std::thread> groups;
    for (int g = 0; g < 4; ++g) {
        groups.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                CommandClient player;
                if (!player.OpenLive(m_port)) continue;
                player.Play(1, "shared");
                RawRtmp::Message message;
                // Half leave at once, half after their first frame.
                if (i % 2 == 0 && player.WaitFor(9, message, 3000)) ++withVideo;
            }
        });
    }
    for (std::thread& group : groups) group.join();
    running = false;
    feed.join();
    EXPECT_EQ(withVideo, 100);
    for (int i = 0; i < 200 && m_server.GetConnMgr()->GetConnectionCount() > 1; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(m_server.GetConnMgr()->GetConnectionCount(), 1u);
}

} // namespace
