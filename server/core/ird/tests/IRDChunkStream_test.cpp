/*
 * Checks the chunk format from both ends: messages go through IRDMQueue, the bytes it yields are
 * compared with hand-counted layouts, and IRDParser turns them back into messages that a Collector
 * assembles. Other tests feed hand-written bytes to the parser alone, to reach input that the
 * queue would not produce, such as a stray continuation byte or an oversized length. The last two
 * look at the queue by itself, at its notifiers and its byte limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWLogFunctions.h"

#include "IRDMQueue.h"
#include "IRDParser.h"
#include "support/LogCapture.h"

using namespace IRD;
using Bytes = std::vector<uint8_t>;

namespace {

struct Message {
    IRDHeader header;
    std::string payload;
};

// Assembles the pieces the way a connection does: a first (or whole) piece starts a message.
class Collector : public IRDChunkHandler {
public:
    int OnChunk(const IRDHeader& header, uint32_t piece, const uint8_t* bytes, uint32_t length) override
    {
        // Recorded for each call, so a test can tell how a message was cut as well as what it
        // held.
        pieces.push_back(piece);
        if (piece == kWhole || piece == kFirst)
            current.clear();
        current.append(reinterpret_cast<const char*>(bytes), length);
        if (piece == kWhole || piece == kLast)
            messages.push_back({header, current});
        return 0;
    }

    std::vector<uint32_t> pieces;
    std::vector<Message> messages;
    std::string current;
};

IRDHeader Header(uint32_t timestamp, uint8_t type, uint32_t streamId)
{
    IRDHeader header;
    header.timestamp = timestamp;
    header.type = type;
    header.streamId = streamId;
    return header;
}

// Empties the queue into one run of bytes. A popped item belongs to the caller, hence the delete;
// a notifier's item would need its function called as well, so this suits queues without
// notifiers.
Bytes Drain(IRDMQueue& queue)
{
    Bytes wire;
    while (IRDMItem* item = queue.PopFront()) {
        uint32_t n = item->m_buffer.GetReadable();
        size_t at = wire.size();
        wire.resize(at + n);
        item->m_buffer.Read(wire.data() + at, n);
        delete item;
    }
    return wire;
}

// The last check pins a rule of Enqueue: the caller's buffer stays unread, so the same buffer can
// be queued again, as the byte limit test does.
void Queue(IRDMQueue& queue, const IRDHeader& header, const std::string& payload)
{
    NW::NWBuffer buffer;
    buffer.Write(payload.data(), static_cast<uint32_t>(payload.size()));
    ASSERT_TRUE(queue.Enqueue(header, buffer));
    EXPECT_EQ(buffer.GetReadable(), payload.size());
}

// Appends to what the buffer still holds, so a chunk cut short by one call can be completed by the
// next one with the same buffer.
int Feed(IRDParser& parser, NW::NWBuffer& buffer, const Bytes& bytes)
{
    buffer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return parser.Parse(buffer);
}

} // namespace

TEST(IRDChunkStream, HeaderKindFollowsTheLastHeaderSent)
{
    struct Case {
        IRDHeader header;
        std::string payload;
        uint8_t kind;
        size_t headerBytes;
    };
    // A full header takes 13 bytes: 1 kind, 4 timestamp, 3 length, 1 type and 4 stream id. Kind 1
    // leaves out the stream id (9 bytes), and kind 2 also the length and type (5 bytes).
    const Case cases[] = {
        {Header(1, 11, 0), "first", 0, 13},
        {Header(2, 11, 0), "second", 1, 9},  // length differs
        {Header(3, 11, 0), "third!", 2, 5},  // type, length and stream id the same
        {Header(4, 4, 0), "third!", 1, 9},   // type differs
        {Header(5, 4, 1), "third!", 0, 13},  // stream id differs
    };
    IRDMQueue queue;
    for (const Case& c : cases)
        Queue(queue, c.header, c.payload);
    Bytes wire = Drain(queue);
    size_t at = 0;
    for (const Case& c : cases) {
        ASSERT_LT(at, wire.size());
        EXPECT_EQ(wire[at], c.kind) << c.payload;
        at += c.headerBytes + c.payload.size();
    }
    // The walk must end exactly at the last byte: 18 + 15 + 11 + 15 + 19 = 78.
    EXPECT_EQ(at, wire.size());

    // The parser gives every message back with its full header.
    Collector collector;
    IRDParser parser(&collector);
    NW::NWBuffer buffer;
    ASSERT_EQ(Feed(parser, buffer, wire), IRDParser::kOk);
    ASSERT_EQ(collector.messages.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Header() does not set a length; the queue takes it from the payload, so the expected
        // header needs it filled in here.
        IRDHeader expected = cases[i].header;
        expected.length = static_cast<uint32_t>(cases[i].payload.size());
        EXPECT_EQ(collector.messages[i].header, expected) << i;
        EXPECT_EQ(collector.messages[i].payload, cases[i].payload);
    }
}

TEST(IRDChunkStream, LongPayloadGoesInChunksWithContinuationBytes)
{
    std::string payload(300, '\0');
    // The pattern repeats only after 256 bytes, so swapped chunks show up: byte 0 is 1, while byte
    // 128 is 897 mod 256 = 129.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 + 1);
    IRDMQueue queue;
    Queue(queue, Header(0x01020304, 11, 0), payload);
    Bytes wire = Drain(queue);
    Bytes header = {0, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x2C, 11, 0, 0, 0, 0};
    // 300 bytes at 128 a chunk split into 128, 128 and 44; with the header and two continuation
    // bytes that is 315. The length field holds the whole message, 0x012C = 300, not the first
    // chunk.
    ASSERT_EQ(wire.size(), 13u + 128 + 1 + 128 + 1 + 44);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 13), header);
    EXPECT_EQ(wire[13 + 128], IRDMQueue::kContinuation);
    EXPECT_EQ(wire[13 + 128 + 1 + 128], IRDMQueue::kContinuation);
    std::string body;
    body.append(reinterpret_cast<const char*>(&wire[13]), 128);
    // Each full chunk plus its continuation byte takes 129 bytes, so the later chunks start at 13
    // + 129 and 13 + 258.
    body.append(reinterpret_cast<const char*>(&wire[13 + 129]), 128);
    body.append(reinterpret_cast<const char*>(&wire[13 + 258]), 44);
    EXPECT_EQ(body, payload);

    // Byte by byte, the parser hands out first, middle and last pieces of one message.
    Collector collector;
    IRDParser parser(&collector);
    NW::NWBuffer buffer;
    for (uint8_t byte : wire)
        ASSERT_EQ(Feed(parser, buffer, {byte}), IRDParser::kOk);
    // Three pieces for 315 calls: the parser holds a chunk back until all its bytes are there.
    EXPECT_EQ(collector.pieces, (std::vector<uint32_t>{IRDChunkHandler::kFirst, IRDChunkHandler::kMiddle,
                                                       IRDChunkHandler::kLast}));
    ASSERT_EQ(collector.messages.size(), 1u);
    EXPECT_EQ(collector.messages[0].payload, payload);
}

TEST(IRDChunkStream, ContinuationAfterACompleteMessageRepeatsItsHeader)
{
    // Timestamp 9, length 20, type 11, stream id 5. The 20 bytes fit one chunk, so the message is
    // complete when the byte 3 arrives, and that byte has to open a second message.
    Bytes wire = {0, 0, 0, 0, 9, 0, 0, 20, 11, 0, 0, 0, 5};
    std::string first(20, 'a');
    std::string second(20, 'b');
    wire.insert(wire.end(), first.begin(), first.end());
    wire.push_back(3);
    wire.insert(wire.end(), second.begin(), second.end());
    Collector collector;
    IRDParser parser(&collector);
    NW::NWBuffer buffer;
    ASSERT_EQ(Feed(parser, buffer, wire), IRDParser::kOk);
    ASSERT_EQ(collector.messages.size(), 2u);
    EXPECT_EQ(collector.messages[1].header, collector.messages[0].header);
    EXPECT_EQ(collector.messages[1].header.streamId, 5u);
    EXPECT_EQ(collector.messages[1].header.timestamp, 9u);
    EXPECT_EQ(collector.messages[1].payload, second);
}

TEST(IRDChunkStream, ContinuationWithoutAMessageToCarryCloses)
{
    struct Case {
        const char* what;
        Bytes wire;
        size_t delivered;
    };
    // In the second case the last header has length 0. Repeating it could never take in the 'x',
    // so the parser has to fail after delivering the empty message.
    const Case cases[] = {
        {"first byte after the handshake", {3, 'x'}, 0},
        {"after an empty message", {0, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0, 3, 'x'}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RTMPTest::LogCapture log;
        Collector collector;
        IRDParser parser(&collector);
        NW::NWBuffer buffer;
        EXPECT_EQ(Feed(parser, buffer, c.wire), IRDParser::kFailed);
        EXPECT_EQ(collector.messages.size(), c.delivered);
        EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "Invalid chunk header, connection to be closed!"));
    }
}

TEST(IRDChunkStream, ChunkSizeAnnouncementsAreBounded)
{
    Collector collector;
    IRDParser parser(&collector);
    // 65536 is the largest size taken. A refused size leaves the current one in place, which is
    // why the 128 from the start is still there after both refusals.
    EXPECT_FALSE(parser.SetChunkSize(65537));
    EXPECT_FALSE(parser.SetChunkSize(0));
    EXPECT_EQ(parser.GetChunkSize(), 128u);
    EXPECT_TRUE(parser.SetChunkSize(65536));
    EXPECT_EQ(parser.GetChunkSize(), 65536u);

    // A larger incoming chunk size carries a long message in one piece.
    std::string payload(1000, 'z');
    // The length bytes 0x03E8 are 1000, well under the new chunk size, so no continuation byte is
    // needed.
    Bytes wire = {0, 0, 0, 0, 0, 0, 0x03, 0xE8, 11, 0, 0, 0, 0};
    wire.insert(wire.end(), payload.begin(), payload.end());
    NW::NWBuffer buffer;
    ASSERT_EQ(Feed(parser, buffer, wire), IRDParser::kOk);
    EXPECT_EQ(collector.pieces, std::vector<uint32_t>{IRDChunkHandler::kWhole});
}

TEST(IRDChunkStream, MessageAboveTheSizeLimitCloses)
{
    RTMPTest::LogCapture log;
    Collector collector;
    IRDParser parser(&collector);
    parser.SetMaxMessageSize(1000);
    NW::NWBuffer buffer;
    // 0x03E9 is 1001, one above the limit. No payload follows, so the failure must come from the
    // announced length alone.
    EXPECT_EQ(Feed(parser, buffer, {0, 0, 0, 0, 0, 0, 0x03, 0xE9, 11, 0, 0, 0, 0}), IRDParser::kFailed);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "exceeds the limit of 1000 bytes"));
}

TEST(IRDChunkStream, NotifierEndsARunOfChunkBytes)
{
    IRDMQueue queue;
    Queue(queue, Header(0, 11, 0), "a");
    Queue(queue, Header(0, 11, 0), "b");
    int fired = 0;
    // The function is a plain pointer, so the lambda captures nothing and reaches the counter
    // through the context.
    queue.PushNotifier({IRDNotifier::kCallback, [](void* count) { ++*static_cast<int*>(count); }, &fired});
    Queue(queue, Header(0, 11, 0), "c");
    std::vector<uint32_t> kinds;
    while (IRDMItem* item = queue.PopFront()) {
        kinds.push_back(item->m_kind);
        if (item->m_kind == IRDMItem::kNotifierKind)
            item->m_notifier.function(item->m_notifier.context);
        delete item;
    }
    // Four things were queued but three items come out: "a" and "b" share one item, and "c" may
    // not join them because the notifier has to keep its place between the bytes.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{IRDMItem::kChunkBytes, IRDMItem::kNotifierKind, IRDMItem::kChunkBytes}));
    EXPECT_EQ(fired, 1);
}

TEST(IRDChunkStream, QueueRefusesAMessageBeyondItsByteLimit)
{
    IRDMQueue queue;
    queue.SetByteLimit(200);
    NW::NWBuffer small;
    small.Write(std::string(100, 'x').data(), 100);
    EXPECT_TRUE(queue.Enqueue(Header(0, 11, 0), small));
    // The first message costs 100 + 13 = 113 bytes. Another 100 of payload would make at least
    // 213, above 200, and the refusal must leave the count at 113.
    EXPECT_FALSE(queue.Enqueue(Header(0, 11, 0), small));
    EXPECT_EQ(queue.GetQueuedBytes(), 113u);
    delete queue.PopFront();
    EXPECT_EQ(queue.GetQueuedBytes(), 0u);
    // Popping gave the room back, so the message refused before is now accepted.
    EXPECT_TRUE(queue.Enqueue(Header(0, 11, 0), small));
}
