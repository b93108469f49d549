// Live streams of a running QRZCore with ffmpeg and raw clients: a publisher that changes its
// chunk size mid-stream, an encoder without key frames, stalled players beside reading ones, and
// a publisher killed outright.
#include "CorePeerTest.h"

#include "PeerTools.h"
#include "support/CommandClient.h"

namespace {

using namespace std::chrono_literals;
using CoreTest::Process;
using RawRtmp::Client;
using RawRtmp::Message;
using RTMPTest::CommandClient;
using RTMPTest::FlvTag;
using RTMPTest::RunCapture;

class LivePeerTest : public CoreTest::CorePeerTest {
protected:
    static int VideoPackets(const std::string& path)
    {
        std::string out = RunCapture("ffprobe -v error -select_streams v -count_packets -show_entries "
                                     "stream=nb_read_packets -of csv=p=0 '" + path + "'");
        return std::atoi(out.c_str());
    }
};

TEST_F(LivePeerTest, PlayersKeepDecodingWhenThePublisherChangesItsChunkSize)
{
    std::string clip = m_folder + "/clip.flv";
    ASSERT_TRUE(RTMPTest::MakeClip(clip, 6, true, true));
    std::vector<FlvTag> tags;
    ASSERT_TRUE(RTMPTest::ReadFlvTags(clip, tags));
    CommandClient publisher;
    ASSERT_TRUE(publisher.OpenLive(m_port));
    ASSERT_EQ(publisher.Publish(1, "chunky", "live"), "NetStream.Publish.Start");

    std::string played = m_folder + "/played.flv";
    RTMPTest::ChildProcess player;
    ASSERT_TRUE(
        player.Start({"ffmpeg", "-nostdin", "-v", "error", "-i", Url("chunky"), "-c", "copy", "-t", "5", played}));
    std::this_thread::sleep_for(1500ms);
    // Half the clip in whole messages, then the rest cut to 1000 bytes after a Set Chunk Size
    // on the publishing stream.
    uint32_t chunkSize = 65535;
    for (size_t i = 0; i < tags.size(); ++i) {
        const FlvTag& tag = tags[i];
        if (i == tags.size() / 2) {
            ASSERT_TRUE(publisher.SendMessage(2, 1, 1, {0, 0, 0x03, 0xE8}));
            chunkSize = 1000;
        }
        uint32_t channel = tag.type == 8 ? 4 : tag.type == 9 ? 6 : 5;
        ASSERT_TRUE(publisher.SendChunked(channel, tag.type, 1, tag.body, tag.timestamp, chunkSize));
        if (tag.type == 9) std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(1000ms);
    publisher.Close();
    player.Finish(10000);
    // Five of the clip's six seconds, at 25 frames a second.
    EXPECT_GT(VideoPackets(played), 5 * 25 * 9 / 10);
    EXPECT_EQ(RunCapture("ffmpeg -nostdin -v error -i '" + played + "' -f null - 2>&1"), "");
}

// ffmpeg's stream without key frames after the first (60 s at 4 Mbit/s), sent as fast as the
// server takes it: the server keeps no more than its cap, and a player joining afterwards gets no
// backlog of stale frames.
TEST_F(LivePeerTest, EncoderWithoutKeyFramesStaysWithinTheCap)
{
    std::string clip = m_folder + "/endless.flv";
    ASSERT_EQ(std::system(("timeout 60 ffmpeg -nostdin -v error -f lavfi -i "
                           "'testsrc=size=320x240:rate=25,noise=alls=40:allf=t' -t 60 -c:v libx264 -preset "
                           "ultrafast -b:v 4M -maxrate 4M -bufsize 4M -x264-params keyint=infinite:scenecut=0 "
                           "-pix_fmt yuv420p -f flv '" + clip + "'").c_str()),
              0);
    std::vector<FlvTag> tags;
    ASSERT_TRUE(RTMPTest::ReadFlvTags(clip, tags));
    CommandClient publisher;
    ASSERT_TRUE(publisher.OpenLive(m_port));
    ASSERT_EQ(publisher.Publish(1, "endless", "live"), "NetStream.Publish.Start");
    long before = CoreTest::RssKib(m_core.Pid());
    for (const FlvTag& tag : tags)
        ASSERT_TRUE(publisher.SendChunked(tag.type == 9 ? 6 : 5, tag.type, 1, tag.body, tag.timestamp, 65535));
    // The answer comes after every tag has been taken.
    ASSERT_EQ(publisher.CreateStream(), 2u);
    long grown = CoreTest::RssKib(m_core.Pid()) - before;
    std::printf("RSS after 60 s of 4 Mbit/s without key frames: +%ld KiB\n", grown);
    if (CoreTest::kRssMeaningful) {
        EXPECT_LT(grown, 16 * 1024 + 12 * 1024);
    }

    CommandClient player;
    ASSERT_TRUE(player.OpenLive(m_port));
    player.Play(1, "endless");
    int frames = 0;
    Message message;
    while (player.ReadMessage(message, 1000) == Client::kMessage)
        if (message.type == 9 && message.payload.size() > 2 && message.payload[1] == 1) ++frames;
    std::printf("late joiner got %d frames at once\n", frames);
    EXPECT_EQ(frames, 0);
}

// A raw client playing a name on its first stream.
void StartPlaying(CommandClient& player, uint16_t port, const char* name)
{
    ASSERT_TRUE(player.OpenLive(port));
    player.Play(1, name);
}

// Players that stop reading hold only their own queues: beside them, players that read keep the
// stream's rate, and the server stays within a bounded size.
TEST_F(LivePeerTest, StalledPlayersNeitherSlowTheOthersNorGrowTheServer)
{
    CommandClient publisher;
    ASSERT_TRUE(publisher.OpenLive(m_port));
    ASSERT_EQ(publisher.Publish(1, "busy", "live"), "NetStream.Publish.Start");
    constexpr int kEach = 20;
    std::vector<CommandClient> stalled(kEach);
    for (CommandClient& player : stalled) {
        ASSERT_TRUE(player.Connect(m_port));
        int small = 4096;
        setsockopt(player.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(player.Handshake() && player.SetChunkSize(65535));
        ASSERT_EQ(player.ConnectCode("live"), "NetConnection.Connect.Success");
        ASSERT_EQ(player.CreateStream(), 1u);
        player.Play(1, "busy");
    }
    std::vector<CommandClient> readers(kEach);
    for (CommandClient& player : readers) ASSERT_NO_FATAL_FAILURE(StartPlaying(player, m_port, "busy"));
    long before = CoreTest::RssKib(m_core.Pid());
    // 4 Mbit/s: 25 frames of 20,000 bytes a second, a key frame every second, for 4 s.
    std::atomic<bool> publishing{true};
    std::vector<size_t> got(kEach, 0);
    std::vector<std::thread> reading;
    for (int i = 0; i < kEach; ++i) {
        reading.emplace_back([&, i] {
            Message message;
            while (publishing && readers[size_t(i)].ReadMessage(message, 500) == Client::kMessage)
                if (message.type == 9) got[size_t(i)] += message.payload.size();
        });
    }
    auto start = std::chrono::steady_clock::now();
    for (uint32_t frame = 0; frame < 100; ++frame) {
        std::vector<uint8_t> body(20000, 0x44);
        body[0] = frame % 25 == 0 ? 0x17 : 0x27;
        body[1] = 1;
        ASSERT_TRUE(publisher.SendMessage(6, 9, 1, body, frame * 40));
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * (frame + 1)));
    }
    long grown = CoreTest::RssKib(m_core.Pid()) - before;
    std::this_thread::sleep_for(300ms);
    publishing = false;
    for (std::thread& thread : reading) thread.join();
    for (int i = 0; i < kEach; ++i) EXPECT_GE(got[size_t(i)], 100u * 20000 * 8 / 10) << "reader " << i;
    std::printf("RSS with %d stalled and %d reading players: +%ld KiB\n", kEach, kEach, grown);
    if (CoreTest::kRssMeaningful) {
        EXPECT_LT(grown, 64 * 1024);
    }
}

// A publisher killed outright ends its players' plays, and its name is free again at once.
TEST_F(LivePeerTest, KilledPublisherEndsItsPlayersAndFreesTheName)
{
    RTMPTest::ChildProcess encoder;
    ASSERT_TRUE(encoder.Start({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                               "testsrc=size=320x240:rate=25", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
                               "-pix_fmt", "yuv420p", "-f", "flv", Url("killed")}));
    std::this_thread::sleep_for(1500ms);
    CommandClient players[3];
    for (CommandClient& player : players) ASSERT_NO_FATAL_FAILURE(StartPlaying(player, m_port, "killed"));
    Message message;
    for (CommandClient& player : players) ASSERT_TRUE(player.WaitFor(9, message, 5000));
    encoder.Finish(0);
    for (CommandClient& player : players) {
        bool stopped = false;
        while (!stopped && player.ReadMessage(message, 5000) == Client::kMessage)
            stopped = message.type == 20 && message.Contains("NetStream.Play.Stop");
        EXPECT_TRUE(stopped);
    }
    CommandClient again;
    ASSERT_TRUE(again.OpenLive(m_port));
    EXPECT_EQ(again.Publish(1, "killed", "live"), "NetStream.Publish.Start");
}

} // namespace
