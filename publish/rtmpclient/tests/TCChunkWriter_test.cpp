/*
 * Checks the bytes the chunk writer puts on the wire, how it shares them among channels, and when
 * it holds back. ChunkLoop keeps the output in wire and lets a real reader parse it, and the
 * reader's events return to the writer. Most tests call handshake() first, because the writer
 * sends no chunks before S1 has come, then attach channels, push messages, and run pumpWriter()
 * before pumpReader(). Header compression, chunk size and bandwidth carry over from message to
 * message in one loop, so the order of pushes matters and independent cases build their own loop.
 */
#include "publish/rtmpclient/TCChunkWriter.h"

#include <gtest/gtest.h>

#include <map>

#include "publish/rtmpclient/tests/AmfBytes.h"
#include "publish/rtmpclient/tests/ChunkLoop.h"

namespace rtmpclient {
namespace {

// A chunk's basic header on the wire: format in the top two bits.
int formatAt(const ChunkLoop& loop, size_t position) { return loop.wire[position] >> 6; }

TEST(TCChunkWriterTest, HandshakeC0C1ThenC2EchoingS1) {
  ChunkLoop loop;
  loop.pumpWriter();
  ASSERT_EQ(loop.wire.size(), 1537u);
  EXPECT_EQ(loop.wire[0], 3);
  // The four bytes after C1's time field are zero.
  EXPECT_EQ(Bytes(loop.wire.begin() + 5, loop.wire.begin() + 9), Bytes(4, 0));
  loop.pumpWriter();
  EXPECT_EQ(loop.wire.size(), 1537u);  // nothing until S1 arrives

  Bytes s1(1536);
  // Multiplying by 7 makes neighbouring bytes differ, so a shifted or truncated echo would show.
  for (size_t i = 0; i < s1.size(); ++i) s1[i] = uint8_t(i * 7);
  EXPECT_TRUE(loop.writer.OnEvent(TCChunkEvent::kS1Received, s1.data(), 1536, 0x01020304));
  // S2 never comes: C2 goes out anyway, and chunks follow it.
  TestChannel channel;
  channel.attachTo(loop.writer, 10, 0);
  channel.push(9, 5, 0);
  const auto sent = loop.pumpWriter();
  EXPECT_TRUE(loop.writer.established());
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(loop.wire.size(), 1537u + 1536 + 12 + 5);
  Bytes c2(loop.wire.begin() + 1537, loop.wire.begin() + 1537 + 1536);
  Bytes expected = s1;
  // C2 is S1 with bytes 4 to 7 replaced by the value that came with the event, 0x01020304, highest
  // byte first.
  expected[4] = 1, expected[5] = 2, expected[6] = 3, expected[7] = 4;
  EXPECT_EQ(c2, expected);
  EXPECT_EQ(loop.wire[1537 + 1536], 0x03);  // format 0, chunk stream 3
}

// The false result is how the caller learns to close; SocketSession::onEvent(), for one, then
// marks its session closed.
TEST(TCChunkWriterTest, OlderOrNewerServerVersionsCloseTheConnection) {
  ChunkLoop loop;
  EXPECT_TRUE(loop.writer.OnEvent(TCChunkEvent::kServerVersion, nullptr, 0, 3));
  EXPECT_FALSE(loop.writer.OnEvent(TCChunkEvent::kServerVersion, nullptr, 0, 2));
  EXPECT_FALSE(loop.writer.OnEvent(TCChunkEvent::kOldVersionEnd, nullptr, 0, 2));
}

// The writer takes the shortest header that the previous message on the chunk stream allows. 120
// after 100 needs format 2 to state the delta of 20, and 140 repeats that delta and gets format 3.
// Length 12 calls for format 1 with a delta of 10, which 180 repeats. A new stream id needs format
// 0, and so does 150 after 190, because a delta cannot go backwards.
TEST(TCChunkWriterTest, HeaderCompressionAcrossAudioMessages) {
  ChunkLoop loop;
  loop.handshake();
  TestChannel channel;
  channel.attachTo(loop.writer, 10, 0);
  // Equal lengths; deltas 20, 20, 20, then a longer message, then another stream id.
  const struct {
    uint32_t length, timestamp, streamId;
    int format;
  } steps[] = {{10, 100, 1, 0}, {10, 120, 1, 2}, {10, 140, 1, 3}, {10, 160, 1, 3},
               {12, 170, 1, 1}, {12, 180, 1, 3}, {12, 190, 2, 0}, {12, 150, 2, 0}};
  for (const auto& s : steps) {
    // Each message is pumped out before the next is pushed, so this position is where its header
    // starts.
    const size_t at = loop.wire.size();
    channel.push(8, s.length, s.timestamp, s.streamId);
    ASSERT_EQ(loop.pumpWriter().size(), 1u);
    EXPECT_EQ(formatAt(loop, at), s.format) << s.timestamp;
    const auto received = loop.pumpReader();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->timestamp(), s.timestamp);
    EXPECT_EQ(received[0]->streamId(), s.streamId);
    EXPECT_EQ(received[0]->length(), s.length);
  }
}

TEST(TCChunkWriterTest, LongAudioRaisesTheChunkSizeVideoDoesNot) {
  ChunkLoop loop;
  loop.handshake();
  TestChannel channel;
  channel.attachTo(loop.writer, 10, 0);

  size_t at = loop.wire.size();
  channel.push(9, 3000, 40);
  loop.pumpWriter();
  // 23 chunks of 128 and one of 56: the first with a full header, the others with one byte.
  EXPECT_EQ(loop.wire.size() - at, 12 + 23 + 3000u);
  EXPECT_EQ(loop.writer.chunkSize(), 128u);
  ASSERT_EQ(loop.pumpReader().size(), 1u);

  at = loop.wire.size();
  channel.push(8, 3000, 60);
  loop.pumpWriter();
  const Bytes w = loop.wireFrom(at);
  // The size is raised in the middle of the message. The first chunk still has an 8-byte header
  // and 128 bytes, then comes the 16-byte control message, and the remaining 2872 bytes go as 1024
  // + 1024 + 824 behind one-byte headers.
  ASSERT_EQ(w.size(), 8 + 128 + (12 + 4) + 1 + 1024 + 1 + 1024 + 1 + 824u);
  EXPECT_EQ(w[0], 0x43);  // format 1: same stream id, other type and length
  size_t p = 8 + 128;
  // The Set Chunk Size of 1024 on chunk stream 2, then the rest in 1024-byte chunks.
  EXPECT_EQ(Bytes(w.begin() + long(p), w.begin() + long(p) + 16),
            (Bytes{0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 4, 0}));
  p += 16;
  // 0xC3 is format 3 on chunk stream 3, which continues the audio message after the control
  // message in between.
  EXPECT_EQ(w[p], 0xC3);
  EXPECT_EQ(w[p + 1 + 1024], 0xC3);
  EXPECT_EQ(loop.writer.chunkSize(), 1024u);
  const auto received = loop.pumpReader();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]->length(), 3000u);
  // Each payload byte repeats its index, so a control byte mixed into the message or a lost chunk
  // would show.
  for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(received[0]->data()[i], uint8_t(i)) << i;
}

TEST(TCChunkWriterTest, ExtendedTimestampOnEveryChunk) {
  ChunkLoop loop;
  loop.handshake();
  TestChannel channel;
  channel.attachTo(loop.writer, 10, 0);
  const size_t at = loop.wire.size();
  // One more than the 24-bit timestamp field can hold, so the field reads 0xFFFFFF and the real
  // value follows in four bytes.
  channel.push(9, 300, 0x1000000);
  loop.pumpWriter();
  const Bytes w = loop.wireFrom(at);
  ASSERT_EQ(w.size(), (12 + 4 + 128) + (1 + 4 + 128) + (1 + 4 + 44u));
  EXPECT_EQ(Bytes(w.begin() + 1, w.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF}));
  const Bytes ext{1, 0, 0, 0};
  EXPECT_EQ(Bytes(w.begin() + 12, w.begin() + 16), ext);
  // The first chunk takes 12 + 4 + 128 = 144 bytes, so the second basic header is at 144 and its
  // timestamp at 145. The second chunk takes 133, which puts the third timestamp at 278.
  EXPECT_EQ(Bytes(w.begin() + 145, w.begin() + 149), ext);
  EXPECT_EQ(Bytes(w.begin() + 278, w.begin() + 282), ext);
  const auto received = loop.pumpReader();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]->timestamp(), 0x1000000u);
}

TEST(TCChunkWriterTest, ChannelsGetTheLowestFreeIdsAndTheirBasicHeaders) {
  ChunkLoop loop;
  loop.handshake();
  std::vector<std::unique_ptr<TestChannel>> channels;
  // Ids start at 3, so 318 channels reach id 320, the first that needs a three-byte basic header.
  for (int i = 0; i < 318; ++i) {
    channels.push_back(std::make_unique<TestChannel>());
    channels.back()->attachTo(loop.writer, 10, 0);
  }
  EXPECT_EQ(channels[0]->stream()->chunkStreamId, 3u);
  EXPECT_EQ(channels[60]->stream()->chunkStreamId, 63u);
  // Index 60 has id 63, the last to fit in one byte. Ids 64 to 319 are a zero byte and the id
  // minus 64, so index 316 ends in 0xFF. Id 320 is 0x01 and then 256, low byte first.
  const struct {
    size_t index;
    Bytes basic;
  } cases[] = {{0, {0x03}}, {60, {0x3F}}, {61, {0x00, 0x00}}, {316, {0x00, 0xFF}}, {317, {0x01, 0x00, 0x01}}};
  for (const auto& c : cases) {
    const size_t at = loop.wire.size();
    channels[c.index]->push(9, 4, 1000 + uint32_t(c.index));
    loop.pumpWriter();
    EXPECT_EQ(Bytes(loop.wire.begin() + long(at), loop.wire.begin() + long(at + c.basic.size())), c.basic);
    const auto received = loop.pumpReader();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->timestamp(), 1000 + c.index);
  }
  // A freed id is given again.
  loop.writer.RemoveChannel(channels[1]->stream());
  channels[1]->handOver();
  loop.pumpWriter();
  TestChannel again;
  again.attachTo(loop.writer, 10, 0);
  // Index 1 held id 3 + 1 = 4, which is now the only gap below the ids in use.
  EXPECT_EQ(again.stream()->chunkStreamId, 4u);
  loop.writer.RemoveChannel(again.stream());
  again.handOver();
}

// The window starts at 250000, and a firstType of -1 means that no earlier limit was received.
TEST(TCChunkWriterTest, PeerBandwidthLimits) {
  const struct {
    int32_t firstWindow;
    int firstType;
    int32_t window;
    int type;
    uint32_t expected;
  } cases[] = {
      {0, -1, 500, 0, 1000},           // hard, raised to 1000
      {0, -1, 300000, 1, 250000},      // soft and larger: ignored
      {0, -1, 100000, 1, 100000},      // soft and smaller
      {0, -1, 400000, 2, 400000},      // dynamic after hard
      {0, -1, 250000, 0, 250000},      // unchanged
      {100000, 1, 400000, 2, 100000},  // dynamic after soft: ignored
      {0, -1, 0, 0, 250000},           // not positive: ignored
      {0, -1, -5, 0, 250000},
  };
  for (const auto& c : cases) {
    ChunkLoop loop;
    loop.handshake();
    if (c.firstType >= 0) loop.writer.OnPeerBandwidth(c.firstWindow, c.firstType);
    loop.pumpWriter();
    loop.pumpReader();
    // Drops the events of the handshake and of the first limit, so that only an announcement
    // caused by the limit under test is counted.
    loop.events.clear();
    const uint32_t before = loop.writer.bandwidth();
    loop.writer.OnPeerBandwidth(c.window, c.type);
    EXPECT_EQ(loop.writer.bandwidth(), c.expected) << c.window << "/" << c.type;
    // A change is announced with a Window Acknowledgement Size of the new value.
    loop.pumpWriter();
    loop.pumpReader();
    std::vector<uint32_t> announced;
    for (const auto& e : loop.events)
      if (e.event == TCChunkEvent::kWindowAcknowledgementSize) announced.push_back(e.extra);
    if (c.expected != before) {
      EXPECT_EQ(announced, std::vector<uint32_t>{c.expected});
    } else {
      EXPECT_TRUE(announced.empty());
    }
  }
}

TEST(TCChunkWriterTest, PeerBandwidthFromTheWireReachesTheWriter) {
  ChunkLoop loop;
  loop.handshake();
  // 0x01F4 is 500 and the last byte, 0, makes it a hard limit. The writer raises it to 1000, which
  // is the 0x03E8 in its answer.
  const Bytes setPeerBandwidth{0x02, 0, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0x01, 0xF4, 0};
  loop.wire.insert(loop.wire.end(), setPeerBandwidth.begin(), setPeerBandwidth.end());
  loop.pumpReader();
  EXPECT_EQ(loop.writer.bandwidth(), 1000u);
  // Taken after the inserted server bytes, so the comparison below sees only the writer's own
  // output.
  const size_t at = loop.wire.size();
  loop.pumpWriter();
  EXPECT_EQ(loop.wireFrom(at), (Bytes{0x02, 0, 0, 0, 0, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0x03, 0xE8}));
}

TEST(TCChunkWriterTest, StopsWithoutAcknowledgementsAndGoesOnAfterOne) {
  ChunkLoop loop;
  loop.handshake();
  TestChannel channel;
  // The channel does not run dry, so what stops the writer is the amount left unacknowledged.
  channel.endless(9, 4000);
  channel.attachTo(loop.writer, 10, 0);
  loop.pumpWriter();
  const uint32_t sent = loop.writer.totalSent();
  EXPECT_GT(sent, 2750000u);
  // The limit is checked before a chunk is begun and not within it, so the total may pass it by up
  // to one full header and 128 payload bytes.
  EXPECT_LE(sent, 2750000u + 12 + 128);  // the chunk that crossed the limit
  loop.pumpWriter();
  EXPECT_EQ(loop.writer.totalSent(), sent);

  // Acknowledging everything sent so far opens the window again, and the same channel continues.
  loop.writer.OnAcknowledgement(sent);
  loop.pumpWriter();
  EXPECT_GT(loop.writer.totalSent(), sent + 100000);
}

TEST(TCChunkWriterTest, AbortMessageFirstAfterARemovalMidMessage) {
  ChunkLoop loop;
  loop.handshake();
  // Allocated on its own so that it can be deleted while its message is half sent; the writer must
  // not reach for it afterwards.
  auto* removed = new TestChannel;
  TestChannel other;
  removed->attachTo(loop.writer, 10, 0);
  other.attachTo(loop.writer, 10, 0);
  removed->push(9, 3000, 10);
  other.push(9, 20, 10);
  bool wrote = false;
  const size_t at = loop.wire.size();
  loop.writer.Produce(&wrote);  // the first chunk of the long message
  ASSERT_EQ(loop.wire.size() - at, 12 + 128u);
  loop.writer.RemoveChannel(removed->stream());
  removed->handOver();
  delete removed;
  const size_t next = loop.wire.size();
  loop.pumpWriter();
  const Bytes w = loop.wireFrom(next);
  ASSERT_GE(w.size(), 16u + 12 + 20);
  // An Abort Message naming chunk stream 3. It goes first because the reader still holds 128 of
  // 3000 bytes there and would otherwise keep waiting for the rest.
  EXPECT_EQ(Bytes(w.begin(), w.begin() + 16), (Bytes{0x02, 0, 0, 0, 0, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(w[16], 0x04);  // then the other stream
  EXPECT_EQ(w.size(), 16u + 12 + 20);
  // The reader drops the partial message and delivers the other one.
  const auto received = loop.pumpReader();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]->length(), 20u);
}

TEST(TCChunkWriterTest, PicksSharedByWeight) {
  ChunkLoop loop;
  loop.handshake();
  TestChannel light, heavy;
  // 50 bytes fit in one chunk, so each Produce() call finishes a message and counts as one pick.
  // The two types tell the channels apart.
  light.endless(9, 50);
  heavy.endless(18, 50);
  light.attachTo(loop.writer, 10, 0);
  heavy.attachTo(loop.writer, 30, 0);
  std::map<int, int> picks;
  for (int i = 0; i < 400; ++i) {
    bool wrote = false;
    std::unique_ptr<TCMessage> m(loop.writer.Produce(&wrote));
    ASSERT_TRUE(m);
    ++picks[m->type()];
  }
  // The weights 10 and 30 add up to 40, so 400 picks split into 100 and 300; the tolerance of 3
  // leaves room for how the turns begin and end.
  EXPECT_NEAR(picks[18], 300, 3);
  EXPECT_NEAR(picks[9], 100, 3);
}

TEST(TCChunkWriterTest, UserControlBytesGoOutAfterTheFirstControlList) {
  ChunkLoop loop;
  loop.handshake();
  const uint8_t pong[6] = {0, 7, 0, 0, 0x12, 0x34};
  // Queued before the bandwidth change but expected after it, so the order on the wire comes from
  // the lists and not from the time of queueing.
  loop.writer.QueueUserControlBytes(pong, 6);
  loop.writer.OnPeerBandwidth(500, 0);  // queues on the first list
  loop.pumpWriter();
  loop.events.clear();
  loop.pumpReader();
  std::vector<ChunkLoop::Event> order;
  for (const auto& e : loop.events)
    if (e.event == TCChunkEvent::kWindowAcknowledgementSize || e.event == TCChunkEvent::kUserControl)
      order.push_back(e);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].event, TCChunkEvent::kWindowAcknowledgementSize);
  EXPECT_EQ(order[1].event, TCChunkEvent::kUserControl);
  EXPECT_EQ(order[1].data, Bytes(pong, pong + 6));
}

TEST(TCChunkWriterTest, RoundTripsThroughShortWritesAndReads) {
  // Limits of 1 and 7 bytes a call cut through basic headers, timestamps and payloads, so writer
  // and reader must both resume at any byte.
  for (uint32_t limit : {1u, 7u, 1000u}) {
    ChunkLoop loop;
    loop.sinkLimit = limit;
    loop.sourceLimit = limit;
    loop.handshake();
    std::vector<std::unique_ptr<TestChannel>> channels;
    for (int i = 0; i < 320; ++i) {
      channels.push_back(std::make_unique<TestChannel>());
      channels.back()->attachTo(loop.writer, 10, 0);
    }
    // Chunk stream ids 3, 64 and 320; every header type; both chunk sizes; timestamps across 0xFFFFFF.
    const struct {
      size_t channel;
      uint8_t type;
      uint32_t length, timestamp, streamId;
    } messages[] = {
        {0, 9, 300, 0, 1},          {0, 9, 300, 33, 1},         {0, 9, 300, 66, 1},       {0, 9, 200, 99, 1},
        {61, 8, 2000, 5, 1},        {61, 8, 2000, 28, 1},       {61, 8, 2000, 51, 1},     {317, 18, 700, 0xFFFFF0, 1},
        {317, 18, 700, 0x1000010, 1}, {317, 18, 700, 0x1000030, 1}, {317, 20, 10, 0x1000030, 0}, {0, 9, 5000, 120, 1},
    };
    // The payload starts at the low byte of the length, 44 for a length of 300, so messages of
    // different lengths mostly differ in content as well.
    for (const auto& m : messages) channels[m.channel]->push(m.type, m.length, m.timestamp, m.streamId, uint8_t(m.length));
    std::vector<std::unique_ptr<TCMessage>> received;
    // A limit of one byte can take many rounds; the cap turns a stall into a failed assertion
    // instead of an endless loop.
    for (int round = 0; round < 100000 && received.size() < std::size(messages); ++round) {
      loop.pumpWriter();
      for (auto& r : loop.pumpReader()) received.push_back(std::move(r));
    }
    ASSERT_EQ(received.size(), std::size(messages)) << limit;
    size_t matched = 0;
    for (const auto& m : messages) {
      for (auto& r : received) {
        // Channels take turns, so messages may arrive in another order than they were pushed.
        // Timestamp and type together are unique in the table and identify each one.
        if (!r || r->timestamp() != m.timestamp || r->type() != m.type) continue;
        EXPECT_EQ(r->length(), m.length);
        EXPECT_EQ(r->streamId(), m.streamId);
        for (uint32_t i = 0; i < m.length; ++i) ASSERT_EQ(r->data()[i], uint8_t(m.length + i));
        // An emptied entry is skipped from then on, so one received message cannot match twice.
        r.reset();
        ++matched;
        break;
      }
    }
    EXPECT_EQ(matched, std::size(messages)) << limit;
  }
}

}  // namespace
}  // namespace rtmpclient
