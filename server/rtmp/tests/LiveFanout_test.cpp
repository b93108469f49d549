// Live fan-out from a publisher to its subscribers: the name rule, late joiners, the pull chains,
// waiting subscribers and the end of a stream. A fake stream plays the connection: it records
// what it is handed and asks for the next packet when the test lets the "send" finish.
#include "Publisher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "LiveStreams.h"
#include "PPacket.h"
#include "Subscriber.h"

namespace {

using namespace RTMP;

struct Sent {
    uint32_t type;
    uint32_t timestamp;
    std::vector<uint8_t> bytes;
};

class FakeStream : public FLVUtils::FLVPlayerHandler {
public:
    ~FakeStream() override { m_subscriber->Unbind(); }

    void OnPlayStart(bool) override {}
    void OnStop() override {}
    void SendPacket(const PPacket& packet, uint32_t, uint32_t position, uint32_t kind) override
    {
        Sent sent{packet.m_header.type, packet.m_header.timestamp, {}};
        sent.bytes.resize(packet.m_payload.GetReadable());
        const_cast<NW::NWBuffer&>(packet.m_payload).Peek(sent.bytes.data(), uint32_t(sent.bytes.size()));
        m_sent.push_back(sent);
        if (position != kNoPosition) m_inFlight.push_back({position, kind});
    }
    void PostDelivery(uint32_t position, uint32_t kind) override { m_posted.push_back({position, kind}); }
    void DeliverFrom(uint32_t position, uint32_t kind) override { m_subscriber->DeliverFrom(position, kind); }
    void PostStop() override { ++m_stops; }

    // Runs the posted deliveries and finished sends until nothing is left, as the connection's
    // task would.
    void Pump()
    {
        while (!m_posted.empty() || !m_inFlight.empty()) {
            if (!m_posted.empty()) {
                auto [position, kind] = m_posted.front();
                m_posted.pop_front();
                m_subscriber->DeliverFrom(position, kind);
            } else {
                auto [position, kind] = m_inFlight.front();
                m_inFlight.pop_front();
                m_subscriber->DeliverNext(position, kind);
            }
        }
    }
    std::vector<uint32_t> Types() const
    {
        std::vector<uint32_t> types;
        for (const Sent& s : m_sent) types.push_back(s.type);
        return types;
    }

    std::shared_ptr<Subscriber> m_subscriber = std::make_shared<Subscriber>();
    std::vector<Sent> m_sent;
    std::deque<std::pair<uint32_t, uint32_t>> m_posted;
    std::deque<std::pair<uint32_t, uint32_t>> m_inFlight;
    int m_stops = 0;
};


PPacket Packet(uint32_t type, uint32_t timestamp, std::vector<uint8_t> bytes)
{
    PPacket packet;
    packet.m_header.type = type;
    packet.m_header.timestamp = timestamp;
    packet.m_header.length = uint32_t(bytes.size());
    packet.m_payload.Write(bytes.data(), uint32_t(bytes.size()));
    return packet;
}

std::vector<uint8_t> AmfString(const char* text)
{
    size_t n = std::strlen(text);
    std::vector<uint8_t> bytes(3 + n);
    bytes[0] = 2;
    bytes[2] = uint8_t(n);
    std::memcpy(bytes.data() + 3, text, n);
    return bytes;
}

PPacket Metadata()
{
    std::vector<uint8_t> bytes = AmfString("@setDataFrame");
    std::vector<uint8_t> name = AmfString("onMetaData");
    bytes.insert(bytes.end(), name.begin(), name.end());
    return Packet(18, 0, bytes);
}

PPacket AvcConfig() { return Packet(9, 0, {0x17, 0x00, 0, 0, 0, 1}); }
PPacket AacConfig() { return Packet(8, 0, {0xAF, 0x00, 0x12, 0x10}); }
PPacket KeyFrame(uint32_t t) { return Packet(9, t, {0x17, 0x01, 0, 0, 0, 0xAA}); }
PPacket InterFrame(uint32_t t) { return Packet(9, t, {0x27, 0x01, 0, 0, 0, 0xBB}); }
PPacket AacFrame(uint32_t t) { return Packet(8, t, {0xAF, 0x01, 0xCC}); }

class LiveFanoutTest : public ::testing::Test {
protected:
    void Publish(Publisher& publisher, const char* name)
    {
        publisher.SetName(name, &m_publishing);
        ASSERT_EQ(publisher.Publish(), 1);
    }
    // As a net stream does when its play finds the publisher.
    void Play(FakeStream& player, const char* name)
    {
        player.m_subscriber->Bind(&player);
        ASSERT_EQ(player.m_subscriber->Subscribe(name, false), 0);
        player.m_subscriber->SendHeaders();
        player.m_subscriber->StartDelivery();
        player.Pump();
    }
    void FeedStart(Publisher& publisher)
    {
        publisher.OnPacket(Metadata());
        publisher.OnPacket(AvcConfig());
        publisher.OnPacket(AacConfig());
    }

    FakeStream m_publishing;
};

TEST_F(LiveFanoutTest, NameIsHeldByOnePublisherAtATime)
{
    Publisher first;
    Publisher second;
    Publish(first, "fan-name.flv");
    second.SetName("fan-name.flv", &m_publishing);
    EXPECT_EQ(second.Publish(), 0);
    EXPECT_TRUE(LiveStreamExists("fan-name.flv"));
    first.Unpublish();
    EXPECT_FALSE(LiveStreamExists("fan-name.flv"));
    EXPECT_EQ(second.Publish(), 1);
    EXPECT_TRUE(LiveStreamExists("fan-name.flv"));
}

TEST_F(LiveFanoutTest, LateJoinerGetsMetadataConfigurationsThenAKeyFrame)
{
    Publisher publisher;
    Publish(publisher, "fan-late.flv");
    FeedStart(publisher);
    publisher.OnPacket(KeyFrame(0));
    publisher.OnPacket(AacFrame(10));
    publisher.OnPacket(InterFrame(40));
    publisher.OnPacket(AacFrame(50));
    publisher.OnPacket(KeyFrame(80));
    publisher.OnPacket(AacFrame(90));

    FakeStream player;
    Play(player, "fan-late.flv");
    std::vector<uint32_t> expected{18, 9, 8, 9, 8, 9, 8, 9, 8};
    EXPECT_EQ(player.Types(), expected);
    // "@setDataFrame" is gone: the data starts with "onMetaData".
    EXPECT_EQ(player.m_sent[0].bytes, AmfString("onMetaData"));
    EXPECT_EQ(player.m_sent[1].bytes[1], 0x00);  // the AVC configuration
    EXPECT_EQ(player.m_sent[3].bytes[0], 0x17);  // the first frame is a key frame
    EXPECT_EQ(player.m_sent[3].timestamp, 0u);
}

TEST_F(LiveFanoutTest, JoinerSkipsToTheNextKeyFrameAndGetsEveryLaterPacketOnce)
{
    Publisher publisher;
    Publish(publisher, "fan-once.flv");
    FeedStart(publisher);
    publisher.OnPacket(InterFrame(0));
    publisher.OnPacket(AacFrame(10));
    FakeStream player;
    Play(player, "fan-once.flv");
    EXPECT_EQ(player.m_sent.size(), 3u);  // the headers only
    for (uint32_t t = 40; t <= 400; t += 40) {
        publisher.OnPacket(t % 200 == 0 ? KeyFrame(t) : InterFrame(t));
        publisher.OnPacket(AacFrame(t + 5));
        player.Pump();
    }
    // The connection's tick wakes the player for the packets of the last wake interval.
    publisher.WakeWaiting();
    player.Pump();
    ASSERT_GT(player.m_sent.size(), 3u);
    EXPECT_EQ(player.m_sent[3].bytes[0], 0x17);
    EXPECT_EQ(player.m_sent[3].timestamp, 200u);
    std::vector<uint32_t> times;
    for (size_t i = 3; i < player.m_sent.size(); ++i) times.push_back(player.m_sent[i].timestamp);
    std::vector<uint32_t> expected;
    for (uint32_t t = 200; t <= 400; t += 40) {
        expected.push_back(t);
        expected.push_back(t + 5);
    }
    EXPECT_EQ(times, expected);
}

// One pull takes every packet that is ready, up to the byte budget, and leaves one request for
// the next position in flight: a subscriber that does not send holds no more than that.
TEST_F(LiveFanoutTest, PullTakesWhatIsReadyWithinTheBudgetAndOneRequestInFlight)
{
    Publisher publisher;
    Publish(publisher, "fan-slow.flv");
    FeedStart(publisher);
    FakeStream player;
    Play(player, "fan-slow.flv");
    std::vector<uint8_t> big(3000, 0x27);
    big[1] = 0x01;
    for (uint32_t t = 0; t < 10; ++t) {
        if (t == 0) publisher.OnPacket(KeyFrame(0));
        else publisher.OnPacket(Packet(9, t * 40, big));
    }
    // One delivery was posted.
    ASSERT_EQ(player.m_posted.size(), 1u);
    auto [position, kind] = player.m_posted.front();
    player.m_posted.pop_front();
    player.m_subscriber->DeliverFrom(position, kind);
    // The three headers, the key frame and frames until 8 KiB are reached (the third crosses
    // it); one request for more.
    ASSERT_EQ(Publisher::kPullBudgetBytes, 8192u);
    EXPECT_EQ(player.m_sent.size(), 3u + 1 + 3);
    EXPECT_EQ(player.m_inFlight.size(), 1u);
    player.Pump();
    EXPECT_EQ(player.m_sent.size(), 13u);
    EXPECT_TRUE(player.m_inFlight.empty());
}

// At the live edge a player wakes once per wake interval of stream time and takes everything since
// in one pull; audio waits for video unless the video stops; the connection's tick wakes the player
// for what came after the last wake.
TEST_F(LiveFanoutTest, LiveEdgeWakesOncePerIntervalAudioWaitsForVideoAndTheTickTakesTheRest)
{
    Publisher publisher;
    Publish(publisher, "fan-edge.flv");
    FeedStart(publisher);
    FakeStream player;
    Play(player, "fan-edge.flv");
    publisher.OnPacket(KeyFrame(0));
    ASSERT_EQ(player.m_posted.size(), 1u);
    player.Pump();
    size_t before = player.m_sent.size();
    for (uint32_t t : {10u, 33u, 56u}) publisher.OnPacket(AacFrame(t));
    publisher.OnPacket(InterFrame(40));
    publisher.OnPacket(InterFrame(80));
    EXPECT_TRUE(player.m_posted.empty());
    const uint32_t wake = Publisher::kWakeIntervalMs + 20;
    publisher.OnPacket(InterFrame(wake));
    ASSERT_EQ(player.m_posted.size(), 1u);
    player.Pump();
    std::vector<uint32_t> types = player.Types();
    EXPECT_EQ(std::vector<uint32_t>(types.begin() + long(before), types.end()),
              (std::vector<uint32_t>{8, 8, 8, 9, 9, 9}));
    // No video for longer than the audio waits: audio wakes the player alone.
    publisher.OnPacket(AacFrame(wake + Publisher::kAudioAloneMs));
    EXPECT_EQ(player.m_posted.size(), 1u);
    player.Pump();
    EXPECT_EQ(player.Types().back(), 8u);
    // Within the interval only the tick wakes it, once.
    publisher.OnPacket(AacFrame(wake + Publisher::kAudioAloneMs + 20));
    EXPECT_TRUE(player.m_posted.empty());
    publisher.WakeWaiting();
    ASSERT_EQ(player.m_posted.size(), 1u);
    player.Pump();
    EXPECT_EQ(player.m_sent.back().timestamp, wake + Publisher::kAudioAloneMs + 20);
    publisher.WakeWaiting();
    EXPECT_TRUE(player.m_posted.empty());
}

TEST_F(LiveFanoutTest, AudioOnlyStreamReachesItsSubscribers)
{
    Publisher publisher;
    Publish(publisher, "fan-audio.flv");
    publisher.OnPacket(AacConfig());
    FakeStream player;
    Play(player, "fan-audio.flv");
    for (uint32_t t = 0; t < 5; ++t) publisher.OnPacket(AacFrame(t * 23));
    player.Pump();
    std::vector<uint32_t> expected{8, 8, 8, 8, 8, 8};
    EXPECT_EQ(player.Types(), expected);
}

TEST_F(LiveFanoutTest, WaitingSubscriberStartsWhenExactlyItsNameIsPublished)
{
    FakeStream waiting;
    waiting.m_subscriber->Bind(&waiting);
    EXPECT_EQ(waiting.m_subscriber->Subscribe("fan-wait.flv", true), 25);
    FakeStream other;
    other.m_subscriber->Bind(&other);
    EXPECT_EQ(other.m_subscriber->Subscribe("FAN-WAIT.flv", true), 25);

    Publisher publisher;
    Publish(publisher, "fan-wait.flv");
    EXPECT_TRUE(waiting.m_subscriber->IsAttached());
    EXPECT_FALSE(other.m_subscriber->IsAttached());
    FeedStart(publisher);
    publisher.OnPacket(InterFrame(0));
    publisher.OnPacket(KeyFrame(40));
    waiting.Pump();
    // The headers come with the first key frame, so that the player can decode it.
    std::vector<uint32_t> expected{18, 9, 8, 9};
    EXPECT_EQ(waiting.Types(), expected);
    EXPECT_EQ(waiting.m_sent[3].timestamp, 40u);
    EXPECT_TRUE(other.m_sent.empty());
    other.m_subscriber->Detach(false);
}

TEST_F(LiveFanoutTest, UnpublishStopsEverySubscriber)
{
    auto publisher = std::make_unique<Publisher>();
    Publish(*publisher, "fan-stop.flv");
    FakeStream a;
    FakeStream b;
    Play(a, "fan-stop.flv");
    Play(b, "fan-stop.flv");
    EXPECT_EQ(publisher->SubscriberCount(), 2u);
    publisher->Unpublish();
    EXPECT_EQ(a.m_stops, 1);
    EXPECT_EQ(b.m_stops, 1);
    EXPECT_FALSE(a.m_subscriber->IsAttached());
    EXPECT_FALSE(LiveStreamExists("fan-stop.flv"));
    publisher.reset();
    // Detaching after the publisher has gone touches nothing.
    a.m_subscriber->Detach(true);
    EXPECT_EQ(a.m_stops, 1);
}

TEST_F(LiveFanoutTest, SubscriberThatLeavesGetsNoMoreDeliveries)
{
    Publisher publisher;
    Publish(publisher, "fan-leave.flv");
    FakeStream player;
    Play(player, "fan-leave.flv");
    player.m_subscriber->Unbind();
    EXPECT_EQ(publisher.SubscriberCount(), 0u);
    publisher.OnPacket(KeyFrame(0));
    EXPECT_TRUE(player.m_posted.empty());
}

TEST_F(LiveFanoutTest, LiveStreamsAreListed)
{
    Publisher a;
    Publisher b;
    Publish(a, "fan-list-a.flv");
    Publish(b, "fan-list-b.flv");
    std::vector<std::string> names;
    ForEachLiveStream([](void* out, const char* name) { static_cast<std::vector<std::string>*>(out)->push_back(name); },
                      &names);
    EXPECT_NE(std::find(names.begin(), names.end(), "fan-list-a.flv"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "fan-list-b.flv"), names.end());
}

} // namespace
