/*
 * Tests the chunk reader against hand-built server bytes and, for acknowledgements, against a real
 * writer through ChunkLoop. ServerBytes holds all that the server sends; read() lets the reader
 * pull it through source() and returns the finished messages, while onEvent() notes the events.
 * The read position and the reader's state last between read() calls, so a test can add bytes and
 * read on. A refused stream shows in reader.error(), which the tests check apart from the
 * messages.
 */
#include "publish/rtmpclient/TCChunkReader.h"

#include <gtest/gtest.h>

#include "publish/rtmpclient/tests/AmfBytes.h"
#include "publish/rtmpclient/tests/ChunkLoop.h"

namespace rtmpclient {
namespace {

// A reader over bytes a test server sends: S0, S1, S2, then the given chunks.
class ServerBytes {
 public:
  // S0 is the version byte, and S1 and S2 are 1536 filler bytes each: 3073 bytes in all, or 1537
  // without S2.
  explicit ServerBytes(uint8_t version = 3, bool withS2 = true) {
    bytes.push_back(version);
    bytes.resize(1 + (withS2 ? 2 : 1) * 1536, 0x5A);
  }
  void add(const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
  // A control message on chunk stream 2 with a full header.
  void control(uint8_t type, const Bytes& payload) {
    // Only the lowest of the three length bytes is filled in, so the payload must stay below 256
    // bytes.
    add(Bytes{0x02, 0, 0, 0, 0, 0, uint8_t(payload.size()), type, 0, 0, 0, 0} + payload);
  }
  // The first chunk of a message on chunk stream id (below 320), format 0.
  void start(uint32_t id, uint32_t length, const Bytes& payload, uint8_t type = 9) {
    // Ids from 64 take a zero byte and then the id minus 64, so 100 is sent as 0x00 0x24. The
    // declared length may exceed the payload, which leaves the message partial.
    add((id < 64 ? Bytes{uint8_t(id)} : Bytes{0, uint8_t(id - 64)}) +
        Bytes{0, 0, 0, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), type, 1, 0, 0, 0} + payload);
  }

  std::vector<std::unique_ptr<TCMessage>> read() {
    std::vector<std::unique_ptr<TCMessage>> out;
    bool more = false;
    while (TCMessage* m = reader.Next(&more)) out.emplace_back(m);
    return out;
  }

  Bytes bytes;
  size_t position = 0;
  std::vector<TCChunkEvent> events;
  TCChunkReader reader{&source, this, &onEvent, this};

 private:
  static uint32_t source(void* context, uint8_t* destination, uint32_t count, bool* more) {
    auto* self = static_cast<ServerBytes*>(context);
    // At the end of the bytes this gives 0 and more becomes false, which lets read() finish.
    const uint32_t n = uint32_t(std::min<size_t>(count, self->bytes.size() - self->position));
    std::copy_n(self->bytes.begin() + long(self->position), n, destination);
    self->position += n;
    *more = self->position < self->bytes.size();
    return n;
  }
  static void onEvent(void* context, TCChunkEvent event, const uint8_t*, uint32_t, uint32_t) {
    static_cast<ServerBytes*>(context)->events.push_back(event);
  }
};

bool has(const std::vector<TCChunkEvent>& events, TCChunkEvent event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

// The 16 bytes after S1 look like a whole chunk, but the reader must take them as the beginning of
// a 1536-byte S2.
TEST(TCChunkReaderTest, WaitsForS2BeforeParsingChunks) {
  ServerBytes server(3, false);
  server.start(3, 4, {1, 2, 3, 4});
  EXPECT_TRUE(server.read().empty());
  EXPECT_TRUE(has(server.events, TCChunkEvent::kS1Received));
  EXPECT_FALSE(has(server.events, TCChunkEvent::kS2Received));
  EXPECT_FALSE(server.reader.error());
}

// A newer version is an error, while an older one ends the session through an event and leaves
// error() false.
TEST(TCChunkReaderTest, ServerVersions) {
  ServerBytes newer(4);
  newer.read();
  EXPECT_TRUE(newer.reader.error());

  ServerBytes older(2);
  older.read();
  EXPECT_FALSE(older.reader.error());
  EXPECT_TRUE(has(older.events, TCChunkEvent::kOldVersionEnd));
  // No acknowledgements towards an old server.
  older.reader.CheckAcknowledgement(10);
  EXPECT_FALSE(has(older.events, TCChunkEvent::kAcknowledgementToSend));
}

TEST(TCChunkReaderTest, RefusedControlValuesAndLengthsSetTheError) {
  const struct {
    const char* what;
    Bytes chunks;
  } cases[] = {
      {"chunk size 0", {0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"chunk size with the top bit", {0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0x80, 0, 0, 1}},
      {"unknown control type", {0x02, 0, 0, 0, 0, 0, 1, 7, 0, 0, 0, 0, 0}},
      {"a message above 10 MiB", {0x03, 0, 0, 0, 0xA0, 0, 1, 9, 1, 0, 0, 0}},
  };
  // Each case is followed by a valid one-byte message. Getting nothing back shows that the reader
  // stops at the refused chunk and does not skip over it.
  for (const auto& c : cases) {
    ServerBytes server;
    server.add(c.chunks);
    server.start(4, 1, {9});  // never delivered
    EXPECT_TRUE(server.read().empty()) << c.what;
    EXPECT_TRUE(server.reader.error()) << c.what;
  }
  ServerBytes limit;
  limit.add({0x03, 0, 0, 0, 0xA0, 0, 0, 9, 1, 0, 0, 0});  // exactly 10 MiB is taken
  EXPECT_FALSE((limit.read(), limit.reader.error()));
}

// 0x1000 is 4096, so the payload travels in one chunk. At the default of 128 the reader would take
// payload byte 129 for a new chunk header.
TEST(TCChunkReaderTest, SetChunkSizeAppliesToTheNextChunks) {
  ServerBytes server;
  server.control(1, {0, 0, 0x10, 0});
  Bytes payload(4096, 7);
  server.start(3, 4096, payload);
  const auto messages = server.read();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]->length(), 4096u);
  EXPECT_EQ(server.reader.chunkSize(), 4096u);
}

// 128 of 200 bytes arrive, one full chunk at the default size, before the abort names chunk stream
// 3. The next message there must start afresh with its own length of 2.
TEST(TCChunkReaderTest, AbortDropsThePartialMessage) {
  ServerBytes server;
  server.start(3, 200, Bytes(128, 1));
  server.control(2, {0, 0, 0, 3});
  server.start(3, 2, {5, 6});
  const auto messages = server.read();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]->length(), 2u);
}

TEST(TCChunkReaderTest, ManyChunkStreamsOrPartialBytesSetTheError) {
  ServerBytes streams;
  // Every message here is complete, so the limit counts the chunk streams used and not the
  // messages still open.
  for (uint32_t id = 3; id < 3 + TCChunkReader::kMaxChunkStreams; ++id) streams.start(id, 1, {uint8_t(id)});
  EXPECT_EQ(streams.read().size(), TCChunkReader::kMaxChunkStreams);
  EXPECT_FALSE(streams.reader.error());
  streams.start(3 + TCChunkReader::kMaxChunkStreams, 1, {0});
  EXPECT_TRUE(streams.read().empty());
  EXPECT_TRUE(streams.reader.error());

  // 10 MiB messages, each one byte short: the third would hold more than 20 MiB.
  ServerBytes partial;
  const uint32_t length = TCChunkReader::kMaxMessageLength;
  // Two partial messages hold 2 * 10485759 = 20971518 bytes, two below 20 MiB, so the error must
  // wait for the third. The chunk size set next lets each payload go in a single chunk.
  const uint32_t chunk = length - 1;
  partial.control(1, {uint8_t(chunk >> 24), uint8_t(chunk >> 16), uint8_t(chunk >> 8), uint8_t(chunk)});
  for (uint8_t id : {3, 4}) partial.start(id, length, Bytes(chunk, 1));
  EXPECT_TRUE(partial.read().empty());
  EXPECT_FALSE(partial.reader.error());
  partial.start(5, length, Bytes(16, 1));
  partial.read();
  EXPECT_TRUE(partial.reader.error());
}

// The window starts at 250000, so the first acknowledgement is due once more than 125000 bytes
// have come.
TEST(TCChunkReaderTest, FirstAcknowledgementAfterHalfTheWindow) {
  ChunkLoop loop;
  loop.handshake();
  TestChannel channel;
  channel.attachTo(loop.writer, 10, 0);
  uint32_t acknowledged = 0;
  uint32_t checkedBefore = 0;
  // 40 rounds offer 200000 payload bytes, which is enough to cross the threshold.
  for (int i = 0; i < 40 && !acknowledged; ++i) {
    channel.push(9, 5000, uint32_t(i));
    loop.pumpWriter();
    loop.pumpReader();
    checkedBefore = acknowledged ? checkedBefore : loop.reader.totalReceived();
    loop.reader.CheckAcknowledgement(1);
    for (const auto& e : loop.events)
      if (e.event == TCChunkEvent::kAcknowledgementToSend) acknowledged = e.extra;
    if (!acknowledged) {
      EXPECT_LE(loop.reader.totalReceived(), 125000u);
    }
  }
  EXPECT_GT(acknowledged, 125000u);
  // The check runs once a round, so the overshoot is at most one message: 5000 payload bytes in 40
  // chunks, whose headers take at most 12 + 39 = 51 bytes.
  EXPECT_LT(acknowledged, 125000u + 5000 + 100);
  EXPECT_EQ(acknowledged, loop.reader.totalReceived());
  // The writer sends it as an Acknowledgement, which the loop's reader reads as one received.
  loop.events.clear();
  loop.pumpWriter();
  loop.pumpReader();
  ASSERT_EQ(loop.events.size(), 1u);
  EXPECT_EQ(loop.events[0].event, TCChunkEvent::kAcknowledgementReceived);
  EXPECT_EQ(loop.events[0].extra, acknowledged);
}

// No CheckAcknowledgement() call is needed: the 3073 handshake bytes already pass half of the new
// window when the message is read.
TEST(TCChunkReaderTest, WindowAcknowledgementSizeChecksAtOnce) {
  ServerBytes server;
  server.control(5, {0, 0, 0x03, 0xE8});  // 1000: more than 500 bytes came already
  server.read();
  EXPECT_EQ(server.reader.windowAcknowledgementSize(), 1000u);
  EXPECT_TRUE(has(server.events, TCChunkEvent::kAcknowledgementToSend));
}

}  // namespace
}  // namespace rtmpclient
