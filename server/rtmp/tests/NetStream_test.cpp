// Net streams between a publishing and a playing client, over a fake connection that records
// what each stream queues and runs the posted events and send notifiers when the test pumps it:
// the play sequence, a second play, the end of a publish, and a live-only play of no publisher.
#include "NetStream.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "AMFString.h"
#include "AMFTable.h"
#include "LiveStreams.h"
#include "MCommand.h"
#include "MCtrl.h"
#include "MsgQueue.h"
#include "PacketParser.h"
#include "StreamConnection.h"

namespace {

using namespace RTMP;
using namespace AMFUtils;

// One entry of the record. Messages sent through SendMessage() leave the timestamp at 0, and the
// second-play test relies on that when it picks out media by a timestamp above 0.
struct Item {
    std::string what;  // "ctrl<type>", a status code, or "pkt<type>"
    uint32_t timestamp = 0;
};

// Outgoing calls are written down in order in m_items, while posted events and send notifiers wait
// in queues until Pump() runs them. A status sent directly from OnCommand() can therefore be
// checked at once, but a test that looks at relayed packets has to pump first.
class FakeConnection : public StreamConnection {
public:
    void SendMessage(MBase& message) override
    {
        // A command is reduced to the "code" entry of the table at index 3, which is how
        // "NetStream.Play.Start" gets into the record. Without such a table or entry the command's
        // name is used, and a message that is no command keeps its type, as in "ctrl1". The
        // static_cast relies on "code" holding a string.
        Item item{"ctrl" + std::to_string(message.m_type)};
        if (auto* command = dynamic_cast<MCommand*>(&message)) {
            auto* info = dynamic_cast<AMFTable*>(command->ValueAt(3));
            AMFVar* code = info != nullptr ? info->Find("code") : nullptr;
            item.what = code != nullptr ? static_cast<AMFString*>(code)->Text() : command->Name();
        }
        m_items.push_back(item);
    }
    void QueuePacket(const PHeader& header, NW::NWBuffer&, const SharedPacket*) override
    {
        // Only type and timestamp are kept, so the tests compare the order and timing of packets
        // and not their payload.
        m_items.push_back({"pkt" + std::to_string(header.type), header.timestamp});
    }
    void QueueNotifier(const Notifier& notifier) override { m_notifiers.push_back(notifier); }
    void RemoveNotifiers(uint32_t streamId) override
    {
        std::erase_if(m_notifiers, [streamId](const Notifier& n) { return n.m_header.streamId == streamId; });
    }
    void SendPending() override {}
    void SetOutgoingChunkSize(uint32_t size) override { m_chunkSize = size; }
    // As a connection: sizes past the message-size limit are refused.
    bool SetIncomingChunkSize(uint32_t size) override
    {
        // A refusal leaves the earlier size in place. The limit itself passes, one more does not.
        if (size == 0 || size > PacketParser::kDefaultMaxMessageSize) return false;
        m_incomingChunkSize = size;
        return true;
    }
    const char* GetClientId() const override { return "abcdefgh"; }
    const char* GetAppName() const override { return "live"; }
    void SetStreamInfo(uint32_t streamId, const char* name) override { m_streamInfo[streamId] = name; }
    NW::NWTask* GetConnectionTask() override { return nullptr; }
    void PostStreamEvent(uint32_t type, uint32_t streamId, uint32_t value, uint8_t kind) override
    {
        // Kept for Pump() rather than handled here, so the stream is not entered again from inside
        // the call that posted the event.
        m_events.push_back({type, streamId, value, kind});
    }

    // Runs posted events first, then the notifiers the "socket" has reached, until none is left.
    void Pump()
    {
        // Both queues are looked at again in each round, so an event posted while a notifier fires
        // runs before the next notifier.
        while (!m_events.empty() || !m_notifiers.empty()) {
            if (!m_events.empty()) {
                // Copied and taken off the queue before it is handled, since handling may post
                // further events. Types other than the two below are dropped.
                Event event = m_events.front();
                m_events.pop_front();
                if (event.type == kEvLiveDelivery) m_stream->DeliverFrom(event.value, event.kind);
                else if (event.type == kEvPlayStop) m_stream->OnStop();
            } else {
                // Fire() may queue more notifiers or have some removed, so this one is copied and
                // popped before the deque can change under it.
                Notifier notifier = m_notifiers.front();
                m_notifiers.pop_front();
                notifier.Fire();
            }
        }
    }
    // Passing an earlier item count or index as "from" leaves out what was recorded before it; a
    // value past the end gives an empty list.
    std::vector<std::string> Whats(size_t from = 0) const
    {
        std::vector<std::string> whats;
        for (size_t i = from; i < m_items.size(); ++i) whats.push_back(m_items[i].what);
        return whats;
    }

    // The member order has to match the braces in PostStreamEvent().
    struct Event {
        uint32_t type, streamId, value;
        uint8_t kind;
    };
    // Not owned, and needed before a delivery or stop event is pumped; SetUp() fills it in.
    NetStream* m_stream = nullptr;
    std::vector<Item> m_items;
    std::deque<Notifier> m_notifiers;
    std::deque<Event> m_events;
    // Both sizes begin at RTMP's default of 128, so a size that was never applied shows up as 128.
    uint32_t m_chunkSize = 128;
    uint32_t m_incomingChunkSize = 128;
    std::map<uint32_t, std::string> m_streamInfo;
};

// Builds a whole media packet as the publisher would hand it to OnMedia(). The header's other
// fields keep their defaults.
PPacket Packet(uint32_t type, uint32_t timestamp, std::vector<uint8_t> bytes)
{
    PPacket packet;
    packet.m_header.type = type;
    packet.m_header.timestamp = timestamp;
    packet.m_payload.Write(bytes.data(), uint32_t(bytes.size()));
    return packet;
}

// For "play" the numbers follow the stream name as start, length and reset. An empty list leaves
// them out, which the stream has to treat as its default kind of play.
MCommand Command(const char* name, const char* streamName, std::vector<double> numbers = {})
{
    MCommand command;
    command.SetName(name);
    command.SetTransactionId(0);
    command.AppendString(streamName);
    for (double number : numbers) command.AppendNumber(number);
    return command;
}

class NetStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each connection delivers its events to its own stream. Both streams use id 1 without
        // clashing because they sit on different connections.
        m_publishing.m_stream = &m_publisher;
        m_playing.m_stream = &m_player;
        m_publisher.Bind(&m_publishing, 1);
        m_player.Bind(&m_playing, 1);
    }
    // Publishes a name live and sends the metadata and the video and audio configurations that a
    // player needs ahead of frames. A failed assertion leaves this helper only, not the test that
    // called it.
    void StartPublishing(const char* name)
    {
        MCommand publish = Command("publish", name);
        publish.AppendString("live");
        m_publisher.OnCommand(publish);
        ASSERT_EQ(m_publishing.Whats().back(), "NetStream.Publish.Start");
        m_publisher.OnMedia(Packet(18, 0, {2, 0, 10, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a'}));
        m_publisher.OnMedia(Packet(9, 0, {0x17, 0x00, 0, 0, 0, 1}));
        m_publisher.OnMedia(Packet(8, 0, {0xAF, 0x00, 0x12, 0x10}));
    }
    void Play(const char* name, std::vector<double> numbers = {})
    {
        MCommand play = Command("play", name, numbers);
        m_player.OnCommand(play);
    }
    // Sends a video packet each 40 ms and an audio packet 5 ms after it, with "to" excluded:
    // Frames(0, 400) runs t from 0 to 360, which makes 10 steps and 20 packets. Key frames fall on
    // multiples of 200, so a call starting at 0 or 200 begins with one.
    void Frames(uint32_t from, uint32_t to)
    {
        for (uint32_t t = from; t < to; t += 40) {
            m_publisher.OnMedia(Packet(9, t, {uint8_t(t % 200 == 0 ? 0x17 : 0x27), 0x01, 0, 0, 0, 0}));
            m_publisher.OnMedia(Packet(8, t + 5, {0xAF, 0x01, 0x21}));
        }
    }

    // The connections are declared before the streams bound to them, so the streams are destroyed
    // first, while their connections still exist.
    FakeConnection m_publishing;
    FakeConnection m_playing;
    NetStream m_publisher;
    NetStream m_player;
};

TEST_F(NetStreamTest, PlayOfAPublishedNameStartsWithTheSequenceThenLivePackets)
{
    StartPublishing("ns-seq");
    Frames(0, 400);
    Play("ns-seq");
    m_playing.Pump();
    EXPECT_EQ(m_playing.m_chunkSize, NetStream::kPlayChunkSize);
    std::vector<std::string> whats = m_playing.Whats();
    std::vector<std::string> start{"ctrl1", "ctrl4", "NetStream.Play.Reset", "NetStream.Play.Start",
                                   "pkt18", "pkt9",  "pkt8",                 "pkt8"};
    // Guards the iterator range and the index used below, which would otherwise run past the end.
    ASSERT_GT(whats.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(whats.begin(), whats.begin() + start.size()), start);
    EXPECT_EQ(whats[start.size()], "pkt9");  // the first key frame
    // The 20 packets of Frames(0, 400) were published before the play, and the player still gets
    // each of them after the 8 opening items.
    EXPECT_EQ(whats.size(), start.size() + 20);
}

// A Set Chunk Size on the publishing stream cuts the publisher's next chunks and reaches the
// players, whose connection then sends at that size; sizes out of range change nothing.
TEST_F(NetStreamTest, PublishersChunkSizeIsAppliedAndRelayed)
{
    StartPublishing("ns-chunk");
    Frames(0, 200);
    Play("ns-chunk");
    m_playing.Pump();
    // Feeds the size as a complete four-byte message in one chunk, high byte first, so 0x10000
    // becomes 0, 1, 0, 0. The player is pumped afterwards because the relay reaches it as queued
    // work.
    auto setChunkSize = [&](uint32_t size) {
        PHeader header;
        header.type = 1;
        header.streamId = 1;
        header.length = 4;
        header.chunkType = PHeader::kOnlyChunk;
        uint8_t bytes[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
        m_publisher.OnChunk(header, bytes, 4);
        m_playing.Pump();
    };
    setChunkSize(0);
    setChunkSize(PacketParser::kDefaultMaxMessageSize + 1);
    EXPECT_EQ(m_publishing.m_incomingChunkSize, 128u);
    EXPECT_EQ(m_playing.m_chunkSize, NetStream::kPlayChunkSize);
    // Counted after the refused sizes, so the single new item expected below belongs to the
    // accepted one.
    size_t before = m_playing.Whats().size();
    // Above 65535 too: what the publisher's connection took reaches its players.
    setChunkSize(0x10000);
    EXPECT_EQ(m_publishing.m_incomingChunkSize, 0x10000u);
    EXPECT_EQ(m_playing.m_chunkSize, 0x10000u);
    std::vector<std::string> whats = m_playing.Whats();
    ASSERT_EQ(whats.size(), before + 1);
    EXPECT_EQ(whats.back(), "ctrl1");
    // Live packets go on after it.
    Frames(200, 400);
    m_playing.Pump();
    EXPECT_GT(m_playing.Whats().size(), before + 1);
}

// A player that joins between "publish" and the publisher's first packets still gets the
// metadata and codec configurations, ahead of the first key frame.
TEST_F(NetStreamTest, PlayerJoiningBeforeTheHeadersGetsThemWithTheFirstKeyFrame)
{
    MCommand publish = Command("publish", "ns-early");
    publish.AppendString("live");
    m_publisher.OnCommand(publish);
    Play("ns-early");
    m_playing.Pump();
    // Marks the end of what the play itself produced, so the comparison begins with the
    // publisher's first packet.
    size_t before = m_playing.Whats().size();
    m_publisher.OnMedia(Packet(18, 0, {2, 0, 10, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a'}));
    m_publisher.OnMedia(Packet(9, 0, {0x17, 0x00, 0, 0, 0, 1}));
    m_publisher.OnMedia(Packet(8, 0, {0xAF, 0x00, 0x12, 0x10}));
    Frames(0, 200);
    m_playing.Pump();
    std::vector<std::string> whats = m_playing.Whats();
    ASSERT_GE(whats.size(), before + 4);
    std::vector<std::string> headers{"pkt18", "pkt9", "pkt8", "pkt9"};
    EXPECT_EQ(std::vector<std::string>(whats.begin() + long(before), whats.begin() + long(before) + 4), headers);
}

TEST_F(NetStreamTest, PublishAndPlayRecordTheStreamNameInTheStatistics)
{
    StartPublishing("ns-info");
    EXPECT_EQ(m_publishing.m_streamInfo[1], "ns-info");
    Play("ns-missing", {-1});
    // Checked with empty() because operator[] would insert an entry for stream 1.
    EXPECT_TRUE(m_playing.m_streamInfo.empty());
    // Reset 1: the list holds the new name only.
    Play("ns-info", {-2, -1, 1});
    EXPECT_EQ(m_playing.m_streamInfo[1], "ns-info");
}

TEST_F(NetStreamTest, SecondPlaySendsEveryLivePacketOnce)
{
    StartPublishing("ns-again");
    Frames(0, 200);
    Play("ns-again");
    // Packets in flight when the client plays again.
    Play("ns-again");
    m_playing.Pump();
    size_t second = 0;
    // Keeps the index of the last Play.Start, which separates what the first play had sent from
    // what the second one sends.
    for (size_t i = 0; i < m_playing.m_items.size(); ++i)
        if (m_playing.m_items[i].what == "NetStream.Play.Start") second = i;
    Frames(200, 400);
    m_playing.Pump();
    std::vector<uint32_t> live;
    for (size_t i = second + 1; i < m_playing.m_items.size(); ++i)
        if (m_playing.m_items[i].timestamp > 0) live.push_back(m_playing.m_items[i].timestamp);
    // The list runs 5, 40, 45 and so on to 360, 365. The video packet at 0 is missing because the
    // filter above drops timestamp 0 along with the statuses and headers. Comparing whole lists
    // catches a lost, doubled or reordered packet.
    std::vector<uint32_t> expected;
    for (uint32_t t = 0; t < 400; t += 40) {
        if (t > 0) expected.push_back(t);
        expected.push_back(t + 5);
    }
    EXPECT_EQ(live, expected);
}

TEST_F(NetStreamTest, EndOfThePublishStopsThePlayer)
{
    StartPublishing("ns-end");
    Play("ns-end");
    m_playing.Pump();
    m_publisher.Close(true);
    // Tested before the pump: the name is already gone when Close() returns, while the player
    // hears of the end later through its event. The registry lists the name with ".flv" added.
    EXPECT_FALSE(LiveStreamExists("ns-end.flv"));
    m_playing.Pump();
    EXPECT_EQ(m_playing.Whats().back(), "NetStream.Play.Stop");
}

TEST_F(NetStreamTest, LiveOnlyPlayOfNoPublisherIsNotFoundAndNeverAttaches)
{
    Play("ns-none", {-1});
    EXPECT_EQ(m_playing.Whats().back(), "NetStream.Play.StreamNotFound");
    StartPublishing("ns-none");
    Frames(0, 200);
    m_playing.Pump();
    // The start of -1 asks for a live stream only, so the refusal is final and a later publish of
    // the same name adds nothing to that one status.
    EXPECT_EQ(m_playing.Whats().size(), 1u);
}

TEST_F(NetStreamTest, WaitingPlayGetsThePacketsOnceTheNameIsPublished)
{
    Play("ns-wait");
    EXPECT_EQ(m_playing.Whats().back(), "NetStream.Play.StreamNotFound");
    StartPublishing("ns-wait");
    Frames(0, 200);
    m_playing.Pump();
    // Skips the StreamNotFound status at index 0. What follows is three header packets and five
    // pairs of video and audio, for t from 0 to 160.
    std::vector<std::string> whats = m_playing.Whats(1);
    std::vector<std::string> expected{"pkt18", "pkt9", "pkt8", "pkt9", "pkt8", "pkt9", "pkt8",
                                      "pkt9",  "pkt8", "pkt9", "pkt8", "pkt9", "pkt8"};
    EXPECT_EQ(whats, expected);
}

} // namespace
