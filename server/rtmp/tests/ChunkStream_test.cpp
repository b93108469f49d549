// The chunk writer (MsgQueue) and the chunk parser, byte by byte and in round trips.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "MsgQueue.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSendList.h"
#include "PacketParser.h"
#include "SharedPacket.h"
#include "support/LogCapture.h"
#include "support/PacketCollector.h"

using namespace RTMP;
using NW::NWBuffer;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks that MsgQueue cuts messages into the right chunk bytes and that the parser rebuilds the
// same messages. Enqueue and EnqueueShared put messages in a queue, by copy or by reference to a
// kept packet; Drain takes the bytes out as a connection would send them; PacketCollector feeds
// them to a parser and records chunks and messages. Writer and parser both keep the last header
// per channel and a chunk size, so message order matters and both ends must change the size at the
// same point.
PHeader Header(uint32_t channel, uint32_t timestamp, uint32_t type, uint32_t streamId, uint32_t flags = 0)
{
    PHeader header;
    header.channel = channel;
    header.timestamp = timestamp;
    header.type = type;
    header.streamId = streamId;
    header.flags = flags;
    return header;
}

// Consecutive values make lost, repeated or shifted bytes show up. They wrap at 256: with seed 1,
// index 255 holds 0.
Bytes Payload(uint32_t length, uint8_t seed = 1)
{
    Bytes bytes(length);
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i);
    return bytes;
}

// Returns what the queue reports: 1 when the message was taken, 0 when it was refused.
int Enqueue(MsgQueue& queue, const PHeader& header, const Bytes& payload)
{
    NWBuffer buffer;
    buffer.Write(payload.data(), static_cast<uint32_t>(payload.size()));
    return queue.Enqueue(header, buffer);
}

// Every queued chunk byte, in sending order, as a connection hands them to its socket.
Bytes Drain(MsgQueue& queue)
{
    Bytes bytes;
    // PopFront passes ownership of the item to the caller. Its bytes are copied out through the
    // send list before the item is deleted.
    while (MsgItem* item = queue.PopFront()) {
        NW::NWSendList list;
        item->AddTo(list);
        NWBuffer out;
        list.CopyTo(out);
        Bytes part(out.GetReadable());
        out.Read(part.data(), uint32_t(part.size()));
        bytes.insert(bytes.end(), part.begin(), part.end());
        delete item;
    }
    return bytes;
}

// A publisher's kept packet, as the live queues make them.
struct KeptPacket : SharedPacket {
    KeptPacket(const PHeader& header, const Bytes& payload)
    {
        packet.m_header = header;
        packet.m_payload.Write(payload.data(), uint32_t(payload.size()));
    }
};

// The payload passed is the packet's own, and the third argument lets the queue hold on to the
// packet instead of copying the bytes.
int EnqueueShared(MsgQueue& queue, const PHeader& header, const KeptPacket& kept)
{
    return queue.Enqueue(header, kept.packet.m_payload, &kept);
}

Bytes Body(const RTMPTest::PacketCollector& collector, size_t index)
{
    NWBuffer& payload = const_cast<NWBuffer&>(collector.m_messages[index]->m_payload);
    Bytes bytes(payload.GetReadable());
    payload.Peek(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

} // namespace

// Ids up to 63 fit in the first byte. From 64 to 319 a 0 byte is followed by the id minus 64.
// Above that a 1 byte is followed by the id minus 64 with the low byte first: 320 gives 256,
// written 00 01. Channel 0 goes out as 2.
TEST(ChunkWriter, BasicHeaderSizeFollowsTheChunkStreamId)
{
    struct Case {
        uint32_t channel;
        Bytes basic;
    } cases[] = {{0, {0x02}},        {2, {0x02}},        {63, {0x3F}},       {64, {0x00, 0x00}},
                 {319, {0x00, 0xFF}}, {320, {0x01, 0x00, 0x01}}, {65599, {0x01, 0xFF, 0xFF}}};
    for (const Case& c : cases) {
        MsgQueue queue;
        ASSERT_EQ(Enqueue(queue, Header(c.channel, 0, 20, 0), Payload(1)), 1);
        Bytes bytes = Drain(queue);
        // This must hold before the iterator range below is built. The 11 is the full message
        // header of a first message, and the one extra byte checked later is the payload.
        ASSERT_GE(bytes.size(), c.basic.size() + 11);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.basic.size()), c.basic) << c.channel;
        EXPECT_EQ(bytes.size(), c.basic.size() + 11 + 1) << c.channel;
    }
}

TEST(ChunkWriter, FormatFollowsWhatChangedSinceTheLastHeader)
{
    struct Case {
        const char* what;
        PHeader second;
        uint32_t secondLength;
        uint32_t format;
    } cases[] = {
        {"timestamp only", Header(4, 140, 9, 1), 10, 2},
        {"same increment again", Header(4, 140, 9, 1), 10, 2},
        {"length", Header(4, 140, 9, 1), 11, 1},
        {"type", Header(4, 140, 8, 1), 10, 1},
        {"stream id", Header(4, 140, 9, 2), 10, 0},
        {"absolute flag", Header(4, 140, 9, 1, PHeader::kAbsoluteTimestamp), 10, 0},
        {"time going back", Header(4, 90, 9, 1), 10, 0},
    };
    for (const Case& c : cases) {
        MsgQueue queue;
        // The first message on a channel has nothing to build on, so it takes the full form: 1
        // basic byte, 11 header bytes and 10 payload bytes. The second message is then judged
        // against it.
        ASSERT_EQ(Enqueue(queue, Header(4, 100, 9, 1), Payload(10)), 1);
        size_t first = Drain(queue).size();
        ASSERT_EQ(Enqueue(queue, c.second, Payload(c.secondLength)), 1);
        Bytes bytes = Drain(queue);
        EXPECT_EQ(first, 1u + 11 + 10);
        // The format is the top two bits of the first byte. A new stream id or a time that goes
        // back, 90 after 100, cannot be expressed as an increment header and forces format 0.
        EXPECT_EQ(bytes[0] >> 6, c.format) << c.what;
    }
    // Equal increments in a row: the third message needs no header beyond the basic byte.
    MsgQueue queue;
    Enqueue(queue, Header(4, 100, 9, 1), Payload(10));
    Enqueue(queue, Header(4, 140, 9, 1), Payload(10));
    // Draining removes the bytes but not the writer's memory of the channel, so the next message
    // is still compared with the one at 140.
    Drain(queue);
    Enqueue(queue, Header(4, 180, 9, 1), Payload(10));
    Bytes third = Drain(queue);
    EXPECT_EQ(third.size(), 1u + 10);
    // C4 is format 3 in the top two bits and channel 4 below them; 180 is again 40 after 140.
    EXPECT_EQ(third[0], 0xC4);
}

TEST(ChunkWriter, ExtendedTimestampIsRepeatedOnEveryContinuationChunk)
{
    MsgQueue queue;
    ASSERT_EQ(Enqueue(queue, Header(3, 0x01020304, 9, 1), Payload(300)), 1);
    Bytes bytes = Drain(queue);
    // The three timestamp bytes are FF FF FF and the real value follows the header in four bytes.
    // The length 00 01 2C is 300, and the stream id 1 is written with its low byte first.
    Bytes expectedStart = {0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x2C, 0x09, 0x01, 0x00, 0x00, 0x00,
                           0x01, 0x02, 0x03, 0x04};
    // The 300 bytes split into 128, 128 and 44. Each continuation costs five bytes, C3 and the
    // repeated timestamp, so they start at 16 + 128 = 144 and at 149 + 128 = 277.
    ASSERT_EQ(bytes.size(), 16u + 128 + 5 + 128 + 5 + 44);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16), expectedStart);
    Bytes continuation = {0xC3, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(Bytes(bytes.begin() + 144, bytes.begin() + 149), continuation);
    EXPECT_EQ(Bytes(bytes.begin() + 277, bytes.begin() + 282), continuation);
}

TEST(ChunkWriter, RestoresThePayloadReadPosition)
{
    MsgQueue queue;
    NWBuffer payload;
    Bytes bytes = Payload(200);
    payload.Write(bytes.data(), 200);
    // Only the 150 bytes after the read position are sent: 128 in the first chunk and 22 behind a
    // one-byte header. The position must come back to 50 so that the same buffer can be queued
    // again.
    payload.Skip(50);
    ASSERT_EQ(queue.Enqueue(Header(3, 0, 8, 1), payload), 1);
    EXPECT_EQ(payload.GetReadPos(), 50u);
    EXPECT_EQ(Drain(queue).size(), 12u + 128 + 1 + 22);
}

TEST(ChunkWriter, NotifierItemsSeparateMessagesAndAreRemovedByStream)
{
    MsgQueue queue;
    Enqueue(queue, Header(3, 0, 8, 1), Payload(5));
    Enqueue(queue, Header(3, 10, 8, 1), Payload(5));
    Notifier notifier;
    int fired = 0;
    // The callback counts through m_stream, which is pointed at the local counter before the
    // notifier is pushed.
    notifier.Set(Notifier::kCallback, 1, [](Notifier& n) { ++*static_cast<int*>(n.m_stream); }, 7, 8);
    notifier.m_stream = &fired;
    queue.PushNotifier(notifier);
    // The same object is filled again after the first push. The first mark must still fire its
    // callback and hold 7, so the queue keeps its own copy of a notifier.
    notifier.Set(Notifier::kHoldSending, 2, nullptr, 0, 0);
    queue.PushNotifier(notifier);
    Enqueue(queue, Header(3, 20, 8, 1), Payload(5));

    MsgItem* first = queue.PopFront();
    EXPECT_EQ(first->m_kind, 8u);
    // Messages queued back to back share one item: 12 + 5 bytes for the first, then 1 + 3 + 5 for
    // the second, whose header carries only the time increment of 10.
    EXPECT_EQ(first->m_buffer.GetReadable(), 12u + 5 + 1 + 3 + 5);
    delete first;
    MsgItem* mark = queue.PopFront();
    ASSERT_EQ(mark->m_kind, MsgItem::kNotifierKind);
    mark->m_notifier->Fire();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(mark->m_notifier->m_value1, 7u);
    delete mark;
    // The second argument of Set is the stream id used here. Removing the mark for 2 puts the last
    // message directly at the front.
    EXPECT_EQ(queue.RemoveNotifiers(2), 1u);
    MsgItem* last = queue.PopFront();
    EXPECT_EQ(last->m_kind, 8u);
    delete last;
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(ChunkWriter, ByteLimitRefusesTheMessageThatWouldPassIt)
{
    RTMPTest::LogCapture log;
    MsgQueue queue;
    // One message of 600 bytes fits under 1000, two do not. The refused one must leave the byte
    // count unchanged, since a partly queued message would break the chunk stream.
    queue.SetByteLimit(1000);
    EXPECT_EQ(Enqueue(queue, Header(3, 0, 9, 1), Payload(600)), 1);
    uint64_t queued = queue.GetQueuedBytes();
    EXPECT_GT(queued, 600u);
    EXPECT_EQ(Enqueue(queue, Header(3, 40, 9, 1), Payload(600)), 0);
    EXPECT_EQ(queue.GetQueuedBytes(), queued);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "Outgoing queue"));
    // Popping an item gives its bytes back to the budget, so the message refused before is
    // accepted now.
    delete queue.PopFront();
    EXPECT_EQ(queue.GetQueuedBytes(), 0u);
    EXPECT_EQ(Enqueue(queue, Header(3, 40, 9, 1), Payload(600)), 1);
}

TEST(ChunkParser, TimestampsLeaveTheParserAbsolute)
{
    // Format 0 at 1000; format 2 +40; format 3 starting a message repeats +40; format 1 +10;
    // format 0 at 5; format 3 after a format 0 repeats its timestamp as the increment.
    Bytes wire = {0x04, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x01, 0x09, 0x01, 0x00, 0x00, 0x00, 0xA1,
                  0x84, 0x00, 0x00, 0x28, 0xA2,
                  0xC4, 0xA3,
                  0x44, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x02, 0x08, 0xA4, 0xA5,
                  0x04, 0x00, 0x00, 0x05, 0x00, 0x00, 0x01, 0x09, 0x01, 0x00, 0x00, 0x00, 0xA6,
                  0xC4, 0xA7};
    RTMPTest::PacketCollector collector;
    ASSERT_EQ(collector.Feed(wire.data(), static_cast<uint32_t>(wire.size())), 0);
    ASSERT_EQ(collector.m_messages.size(), 6u);
    uint32_t expected[] = {1000, 1040, 1080, 1090, 5, 10};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(collector.m_messages[i]->m_header.timestamp, expected[i]) << i;
    // Format 1 brings a new length and type but no stream id: here type 8 with two bytes of
    // payload.
    EXPECT_EQ(collector.m_messages[3]->m_header.type, 8u);
    EXPECT_EQ(Body(collector, 3), (Bytes{0xA4, 0xA5}));
}

// Type 1 is the first chunk, 2 a middle one, 3 the last, and 4 a chunk that is the whole message.
// A payload of exactly 128 bytes stays one chunk with no empty one behind it, and an empty message
// still reports one chunk of size 0.
TEST(ChunkParser, ChunkTypesOfOneMessage)
{
    struct Case {
        uint32_t length;
        std::vector<std::pair<uint32_t, uint32_t>> chunks;  // type, size
    } cases[] = {{300, {{1, 128}, {2, 128}, {3, 44}}}, {100, {{4, 100}}}, {128, {{4, 128}}}, {0, {{4, 0}}}};
    for (const Case& c : cases) {
        MsgQueue queue;
        Enqueue(queue, Header(5, 0, 9, 1), Payload(c.length));
        Bytes wire = Drain(queue);
        RTMPTest::PacketCollector collector;
        ASSERT_EQ(collector.Feed(wire.data(), static_cast<uint32_t>(wire.size())), 0);
        ASSERT_EQ(collector.m_chunks.size(), c.chunks.size()) << c.length;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(collector.m_chunks[i].chunkType, c.chunks[i].first) << c.length << " chunk " << i;
            EXPECT_EQ(collector.m_chunks[i].chunkSize, c.chunks[i].second) << c.length << " chunk " << i;
        }
        ASSERT_EQ(collector.m_messages.size(), 1u);
        EXPECT_EQ(Body(collector, 0), Payload(c.length));
    }
}

TEST(ChunkParser, ReadsTheTwoAndThreeByteBasicHeaders)
{
    // The first message has 0 and then 0, which is id 64. The second has 1 and then 10 01 with the
    // low byte first, so 0x110 + 64 = 336.
    Bytes wire = {0x00, 0x00, 0, 0, 1, 0, 0, 1, 0x12, 0, 0, 0, 0, 0xAA,
                  0x01, 0x10, 0x01, 0, 0, 2, 0, 0, 1, 0x12, 0, 0, 0, 0, 0xBB};
    RTMPTest::PacketCollector collector;
    ASSERT_EQ(collector.Feed(wire.data(), static_cast<uint32_t>(wire.size())), 0);
    ASSERT_EQ(collector.m_messages.size(), 2u);
    EXPECT_EQ(collector.m_messages[0]->m_header.channel, 64u);
    EXPECT_EQ(collector.m_messages[1]->m_header.channel, 0x110u + 64);
    EXPECT_EQ(collector.m_messages[1]->m_header.timestamp, 2u);
}

TEST(ChunkParser, CompletedMessageWithExtendedTimestampClosesTheConnection)
{
    RTMPTest::LogCapture log;
    // The timestamp field is FF FF FF, the length is 0 and the extended field holds 1. With no
    // payload to wait for, the message would be complete as soon as its header is read.
    Bytes wire = {0x03, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x09, 1, 0, 0, 0, 0, 0, 0, 1};
    RTMPTest::PacketCollector collector;
    EXPECT_EQ(collector.Feed(wire.data(), static_cast<uint32_t>(wire.size())), PacketParser::kFailed);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_FATAL, "Invalid chunk header, connection to be closed!"));
}

TEST(ChunkParser, MessageAboveTheSizeLimitClosesTheConnection)
{
    RTMPTest::LogCapture log;
    // The length 00 10 01 is 4097, one above the limit. No payload byte follows the header, so the
    // refusal has to come from the declared length alone.
    Bytes wire = {0x03, 0, 0, 0, 0x00, 0x10, 0x01, 0x09, 1, 0, 0, 0};
    RTMPTest::PacketCollector collector;
    collector.Parser().SetMaxMessageSize(4096);
    EXPECT_EQ(collector.Feed(wire.data(), static_cast<uint32_t>(wire.size())), PacketParser::kFailed);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "exceeds the limit of 4096 bytes"));
    EXPECT_TRUE(collector.m_messages.empty());
}

TEST(ChunkParser, BytesArrivingOneAtATimeGiveTheSameMessages)
{
    MsgQueue queue;
    Enqueue(queue, Header(3, 7, 20, 0), Payload(300));
    // This message needs the extended timestamp and has one byte more than a chunk holds, so the
    // single-byte feed also splits an extended field and a continuation header.
    Enqueue(queue, Header(3, 0x1000000, 9, 1), Payload(129));
    Bytes wire = Drain(queue);
    RTMPTest::PacketCollector collector;
    // Running out of bytes in the middle of a header or payload is not an error: each call returns
    // 0 and the parser picks up where it stopped.
    for (uint8_t byte : wire)
        ASSERT_EQ(collector.Feed(&byte, 1), 0);
    ASSERT_EQ(collector.m_messages.size(), 2u);
    EXPECT_EQ(collector.m_messages[1]->m_header.timestamp, 0x1000000u);
    EXPECT_EQ(Body(collector, 1), Payload(129));
    EXPECT_EQ(collector.Parser().GetBuffer().GetReadable(), 0u);
}

TEST(ChunkStream, RoundTripsOverIdsSizesChunkSizesAndTimestamps)
{
    const uint32_t channels[] = {2, 3, 63, 64, 319, 320, 65599};
    const uint32_t chunkSizes[] = {1, 128, 4096, 65535};
    const uint32_t lengths[] = {0, 1, 128, 129, 300, 5000};
    // The repeated 0 gives a zero increment, and the two 33 steps give equal ones. 0xFFFFFE and
    // 0xFFFFFF lie on either side of the limit for the three-byte field, and the last jump is so
    // large that the increment itself needs the extended field.
    const uint32_t times[] = {0, 0, 33, 66, 0xFFFFFE, 0xFFFFFF, 0x1000000, 0x1000021, 0x1000042, 0xFFFFFFF0};
    for (uint32_t chunkSize : chunkSizes) {
        MsgQueue queue;
        queue.SetChunkSize(chunkSize);
        struct Sent {
            PHeader header;
            Bytes payload;
        };
        std::vector<Sent> sent;
        for (uint32_t channel : channels) {
            for (size_t i = 0; i < std::size(times); ++i) {
                uint32_t length = lengths[i % std::size(lengths)];
                // With one-byte chunks each payload byte brings its own chunk header, so long
                // messages are cut to 300 bytes to keep the run short.
                if (chunkSize == 1 && length > 300)
                    length = 300;
                // The type changes at every third message and the length at each step, so the
                // writer has to move between header formats within a channel.
                Sent s{Header(channel, times[i], i % 3 == 0 ? 9 : 8, 1 + channel % 2), Payload(length, uint8_t(i))};
                ASSERT_EQ(Enqueue(queue, s.header, s.payload), 1);
                sent.push_back(s);
            }
        }
        Bytes wire = Drain(queue);
        RTMPTest::PacketCollector collector;
        // No Set Chunk Size message is queued here, so the parser has to be given the writer's
        // size by hand.
        collector.Parser().SetChunkSize(chunkSize);
        ASSERT_EQ(collector.Feed(wire.data(), static_cast<uint32_t>(wire.size())), 0) << chunkSize;
        ASSERT_EQ(collector.m_messages.size(), sent.size()) << chunkSize;
        for (size_t i = 0; i < sent.size(); ++i) {
            const PHeader& got = collector.m_messages[i]->m_header;
            EXPECT_EQ(got.channel, sent[i].header.channel);
            EXPECT_EQ(got.timestamp, sent[i].header.timestamp) << "chunk size " << chunkSize << " message " << i;
            EXPECT_EQ(got.type, sent[i].header.type);
            EXPECT_EQ(got.streamId, sent[i].header.streamId);
            EXPECT_EQ(Body(collector, i), sent[i].payload);
        }
    }
}

TEST(ChunkParser, ChunkSizeChangeAppliesToTheNextChunk)
{
    MsgQueue queue;
    Bytes setSize = {0, 0, 0x10, 0};
    Enqueue(queue, Header(2, 0, 1, 0), setSize);
    // The size changes only after the announcement is queued. Messages are cut when they are
    // enqueued, so the announcement still goes out at the old size and the 3000 bytes after it fit
    // in one chunk.
    queue.SetChunkSize(4096);
    Enqueue(queue, Header(3, 0, 9, 1), Payload(3000));
    Bytes wire = Drain(queue);
    RTMPTest::PacketCollector collector;
    ASSERT_EQ(collector.Feed(wire.data(), static_cast<uint32_t>(wire.size())), 0);
    ASSERT_EQ(collector.m_messages.size(), 2u);
    // Had the parser stayed at 128, it would have read payload byte 128 of the second message as a
    // chunk header.
    EXPECT_EQ(collector.Parser().GetChunkSize(), 4096u);
    EXPECT_EQ(Body(collector, 1), Payload(3000));
}

TEST(ChunkParser, ChunkSizeChangeInTheMiddleOfAMessageKeepsItsFirstChunk)
{
    // 282 bytes of audio: 128 at the first chunk size, then a Set Chunk Size of 1024, then the rest.
    const Bytes payload = Payload(282);
    // The length 00 01 1A is 282 and the channel is 4. The size message travels on channel 2
    // between the two audio chunks.
    Bytes wire = {0x04, 0, 0, 0, 0x00, 0x01, 0x1A, 0x08, 0x01, 0x00, 0x00, 0x00};
    wire.insert(wire.end(), payload.begin(), payload.begin() + 128);
    const Bytes setSize = {0x02, 0, 0, 0, 0, 0, 4, 0x01, 0, 0, 0, 0, 0, 0, 0x04, 0};
    wire.insert(wire.end(), setSize.begin(), setSize.end());
    // C4 continues channel 4 with format 3. The remaining 154 bytes fit in one chunk of 1024, so
    // no further header follows.
    wire.push_back(0xC4);
    wire.insert(wire.end(), payload.begin() + 128, payload.end());
    RTMPTest::PacketCollector collector;
    ASSERT_EQ(collector.Feed(wire.data(), static_cast<uint32_t>(wire.size())), 0);
    ASSERT_EQ(collector.m_messages.size(), 2u);
    EXPECT_EQ(collector.Parser().GetChunkSize(), 1024u);
    // The size message was completed first and takes index 0, although the audio message began
    // before it.
    EXPECT_EQ(Body(collector, 1), payload);
}

// A live packet queued by reference goes out exactly as the same message copied into the queue,
// over channels, chunk sizes, lengths and timestamps that need the extended field.
TEST(SharedChunks, SharedPacketsGoOutByteForByteAsCopiedOnes)
{
    const uint32_t channels[] = {3, 4, 64, 320, 65599};
    const uint32_t chunkSizes[] = {1, 128, 4096};
    const uint32_t lengths[] = {0, 1, 128, 129, 5000, 20000};
    const uint32_t times[] = {0, 33, 66, 0xFFFFFE, 0xFFFFFF, 0x1000000, 0x1000021, 0xFFFFFFF0};
    for (uint32_t chunkSize : chunkSizes) {
        MsgQueue copied;
        MsgQueue shared;
        copied.SetChunkSize(chunkSize);
        shared.SetChunkSize(chunkSize);
        std::vector<KeptPacket*> kept;
        uint32_t sharedItems = 0;
        for (uint32_t channel : channels) {
            for (size_t i = 0; i < std::size(times); ++i) {
                // Adding the channel shifts the lengths against the timestamps, so a given
                // timestamp meets different lengths on different channels.
                uint32_t length = lengths[(i + channel) % std::size(lengths)];
                if (chunkSize == 1 && length > 300) length = 300;
                PHeader header = Header(channel, times[i], i % 3 == 0 ? 9 : 8, 1 + channel % 2);
                Bytes payload = Payload(length, uint8_t(i + channel));
                ASSERT_EQ(Enqueue(copied, header, payload), 1);
                // The queue receives the packet itself, so it has to stay valid after this loop;
                // the creator's own reference is dropped below.
                kept.push_back(new KeptPacket(header, payload));
                ASSERT_EQ(EnqueueShared(shared, header, *kept.back()), 1);
            }
        }
        // The publisher lets its packets go before the queue is sent.
        for (KeptPacket* packet : kept) packet->Release();
        // The counts must agree although the shared queue holds no payload copies, because the
        // byte limit works on the same number.
        EXPECT_EQ(shared.GetQueuedBytes(), copied.GetQueuedBytes()) << chunkSize;
        Bytes fromCopies = Drain(copied);
        NW::TNodeList<MsgItem> taken;
        NW::NWSendList list;
        // The largest possible budget takes everything in one batch. The items stay in the taken
        // list until their bytes have been copied out of the send list.
        shared.TakeBatch(taken, list, 0xFFFFFFFF);
        EXPECT_TRUE(shared.IsEmpty());
        for (MsgItem* item = taken.IsEmpty() ? nullptr : taken.Begin(); item != nullptr; item = taken.NextOf(item))
            sharedItems += item->m_shared != nullptr;
        NWBuffer out;
        list.CopyTo(out);
        Bytes fromShared(out.GetReadable());
        out.Read(fromShared.data(), uint32_t(fromShared.size()));
        EXPECT_EQ(fromShared, fromCopies) << "chunk size " << chunkSize;
        // Equal bytes alone would also result if each packet were copied. With 5 channels and 8
        // times, more than 20 items must really refer to a shared packet.
        EXPECT_GT(sharedItems, std::size(channels) * std::size(times) / 2) << chunkSize;
        while (MsgItem* item = taken.RemoveHead()) delete item;
    }
}

TEST(SharedChunks, APacketIsCutOncePerChunkSizeAndChannel)
{
    KeptPacket* packet = new KeptPacket(Header(4, 0, 9, 1), Payload(10000));
    // The form belongs to the packet: the test never releases it, and asking again for the same
    // chunk size and channel returns the same pointer.
    const ChunkedPayload* first = packet->Chunks(4096, 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(packet->Chunks(4096, 4), first);
    // 10000 bytes in 4096-byte chunks: two one-byte continuation headers.
    EXPECT_EQ(first->GetLength(), 10000u + 2);
    // The chunk size decides where the cuts fall and the channel is written in the continuation
    // headers, so a change in either needs a form of its own.
    EXPECT_NE(packet->Chunks(128, 4), first);
    EXPECT_NE(packet->Chunks(4096, 10), first);
    // This is the fourth form the packet keeps, after 4096 and 128 for channel 4 and 4096 for
    // channel 10.
    EXPECT_NE(packet->Chunks(4096, 16), nullptr);
    // Past the forms it keeps, a connection cuts the packet itself and the bytes stay right.
    EXPECT_EQ(packet->Chunks(4096, 22), nullptr);
    MsgQueue copied;
    MsgQueue shared;
    copied.SetChunkSize(4096);
    shared.SetChunkSize(4096);
    PHeader header = Header(22, 40, 9, 3);
    ASSERT_EQ(Enqueue(copied, header, Payload(10000)), 1);
    ASSERT_EQ(EnqueueShared(shared, header, *packet), 1);
    ASSERT_NE(shared.Front(), nullptr);
    // No form was available for channel 22, so the queued item refers to no shared packet. Queuing
    // still succeeds.
    EXPECT_EQ(shared.Front()->m_shared, nullptr);
    EXPECT_EQ(Drain(shared), Drain(copied));
    packet->Release();
}

// Connections on several workers asking for the same form at once all get the one that won.
TEST(SharedChunks, ConcurrentConnectionsShareOneForm)
{
    // The race is over who stores a form first, so it is repeated with a fresh packet in each
    // round.
    for (int round = 0; round < 20; ++round) {
        KeptPacket* packet = new KeptPacket(Header(4, 0, 9, 1), Payload(3000));
        std::vector<const ChunkedPayload*> got(8);
        std::vector<std::thread> threads;
        // Even threads ask for 4096 and odd ones for 128. Each writes only its own slot of a
        // vector that is already full size, so the results need no lock.
        for (size_t i = 0; i < got.size(); ++i)
            threads.emplace_back([&, i] { got[i] = packet->Chunks(i % 2 == 0 ? 4096 : 128, 4); });
        for (std::thread& thread : threads) thread.join();
        // Slots 0 and 1 are the models for the two sizes, which is why the comparison starts at 2.
        // Reading is fine here because all threads have been joined.
        for (size_t i = 2; i < got.size(); ++i) EXPECT_EQ(got[i], got[i % 2]);
        EXPECT_NE(got[0], got[1]);
        packet->Release();
    }
}

// A connection that goes with shared packets still queued lets them go: the last one frees them.
TEST(SharedChunks, AQueueHoldsItsSharedPacketsUntilItLetsGo)
{
    // The destructor reports through a reference to a flag outside the packet, which can still be
    // read once the packet is gone.
    struct Watched : KeptPacket {
        Watched(bool& freed) : KeptPacket(Header(4, 0, 9, 1), Payload(9000)), m_freed(freed) {}
        ~Watched() override { m_freed = true; }
        bool& m_freed;
    };
    bool freed = false;
    Watched* packet = new Watched(freed);
    {
        // Declared inside the block so that the second queue is destroyed before the final check.
        MsgQueue one;
        MsgQueue two;
        one.SetChunkSize(4096);
        ASSERT_EQ(EnqueueShared(one, Header(4, 0, 9, 1), *packet), 1);
        ASSERT_EQ(EnqueueShared(two, Header(10, 0, 9, 2), *packet), 1);
        // The creator lets go first. From here only the two queues keep the packet, one reference
        // each.
        packet->Release();
        EXPECT_FALSE(freed);
        // Clear drops the first queue's reference; the second still has its item, so the packet
        // must stay. Leaving the block drops that one too.
        one.Clear();
        EXPECT_FALSE(freed);
    }
    EXPECT_TRUE(freed);
}

// One send takes the items ahead of the next notifier, within its byte budget.
TEST(ChunkWriter, ABatchEndsAtANotifierOrAtItsByteBudget)
{
    MsgQueue queue;
    queue.SetChunkSize(4096);
    Notifier notifier;
    notifier.Set(Notifier::kCallback, 1, nullptr, 0, 0);
    ASSERT_EQ(Enqueue(queue, Header(4, 0, 9, 1), Payload(1000)), 1);
    queue.PushNotifier(notifier);
    ASSERT_EQ(Enqueue(queue, Header(4, 40, 9, 1), Payload(100000)), 1);
    queue.PushNotifier(notifier);
    NW::TNodeList<MsgItem> taken;
    NW::NWSendList list;
    // The budget is 65536 bytes, but the notifier behind the first message ends the batch at 1012.
    queue.TakeBatch(taken, list, 64 * 1024);
    EXPECT_EQ(taken.GetCount(), 1u);
    EXPECT_EQ(list.GetLength(), 12u + 1000);
    // The notifier is now at the front, so nothing is taken. TakeBatch adds to the lists it is
    // given, and the count stays at the 1 from the call before.
    queue.TakeBatch(taken, list, 64 * 1024);
    EXPECT_EQ(taken.GetCount(), 1u) << "a notifier stops the batch";
    // The caller has to remove the notifier itself before a batch can go on.
    delete queue.PopFront();
    // An item larger than the budget goes whole when it comes first.
    list.Clear();
    // A message of 100000 bytes is above the budget, and refusing it would block the queue for
    // good. The send list was cleared and the taken list was not, so the count reaches 2 while the
    // length covers only this message.
    queue.TakeBatch(taken, list, 64 * 1024);
    EXPECT_EQ(taken.GetCount(), 2u);
    EXPECT_GT(list.GetLength(), 100000u);
    while (MsgItem* item = taken.RemoveHead()) delete item;
}
