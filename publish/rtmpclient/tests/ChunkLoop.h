#pragma once
// A chunk writer looped into a chunk reader in memory, with outgoing queues for the writer's
// channels. The reader's events go to the writer, as the protocol object forwards them.
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "publish/rtmpclient/TCChunkReader.h"
#include "publish/rtmpclient/TCChunkWriter.h"

namespace rtmpclient {

// One outgoing chunk stream fed from a list of messages; the test thread may fill it while a
// send thread empties it.
class TestChannel {
 public:
  struct Entry {
    TCMessage* message;
    uint32_t streamId;
    uint32_t timestamp;
  };

  TestChannel() : m_stream(new TCChunkStream) {
    m_stream->dequeue = &TestChannel::dequeue;
    m_stream->dequeueContext = this;
  }
  ~TestChannel() {
    for (const Entry& e : m_entries) delete e.message;
    // On a writer that outlives the channel, the writer ends the stream.
    if (m_writer && !m_handedOver) {
      m_writer->RemoveChannel(m_stream);
      m_handedOver = true;
    }
    if (!m_handedOver) delete m_stream;
  }
  TCChunkStream* stream() { return m_stream; }
  // Adds the channel to a writer that outlives it.
  void attachTo(TCChunkWriter& writer, uint32_t weight, int tag = 0) {
    writer.AddChannel(m_stream, weight, tag);
    m_writer = &writer;
  }
  void handOver() { m_handedOver = true; }

  // Takes the message.
  void push(TCMessage* m, uint32_t streamId, uint32_t timestamp) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m->setTimestamp(timestamp);
    m->setStreamId(streamId);
    m_entries.push_back({m, streamId, timestamp});
  }
  // A message of that length whose bytes count up from fill.
  void push(uint8_t type, uint32_t length, uint32_t timestamp, uint32_t streamId = 1, uint8_t fill = 0) {
    TCMessage* m = TCMessage::create(length);
    m->setType(type);
    m->reserve(length);
    for (uint32_t i = 0; i < length; ++i) m->data()[i] = uint8_t(fill + i);
    push(m, streamId, timestamp);
  }
  // Messages without end: every dequeue makes one.
  void endless(uint8_t type, uint32_t length) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_endlessType = type;
    m_endlessLength = length;
  }
  size_t pending() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_entries.size();
  }

 private:
  static TCMessage* dequeue(void* context, int, uint32_t* streamId, uint32_t* timestamp) {
    auto* self = static_cast<TestChannel*>(context);
    std::lock_guard<std::recursive_mutex> lock(self->m_lock);
    if (self->m_entries.empty() && self->m_endlessLength) self->push(self->m_endlessType, self->m_endlessLength, 0);
    if (self->m_entries.empty()) return nullptr;
    const Entry e = self->m_entries.front();
    self->m_entries.pop_front();
    *streamId = e.streamId;
    *timestamp = e.timestamp;
    return e.message;
  }

  std::recursive_mutex m_lock;
  TCChunkStream* m_stream;
  TCChunkWriter* m_writer = nullptr;
  bool m_handedOver = false;
  std::deque<Entry> m_entries;
  uint8_t m_endlessType = 0;
  uint32_t m_endlessLength = 0;
};

class ChunkLoop {
 public:
  struct Event {
    TCChunkEvent event;
    std::vector<uint8_t> data;
    uint32_t extra;
  };

  ChunkLoop() = default;

  // Runs the writer until it has nothing more to write; returns the messages it completed.
  std::vector<std::unique_ptr<TCMessage>> pumpWriter() {
    std::vector<std::unique_ptr<TCMessage>> sent;
    for (;;) {
      bool wrote = false;
      if (TCMessage* m = writer.Produce(&wrote)) sent.emplace_back(m);
      if (!wrote) break;
    }
    return sent;
  }
  // Reads every message the wire holds so far.
  std::vector<std::unique_ptr<TCMessage>> pumpReader() {
    std::vector<std::unique_ptr<TCMessage>> received;
    bool more = false;
    while (TCMessage* m = reader.Next(&more)) received.emplace_back(m);
    return received;
  }
  // Handshake through: C0 and C1 read back as S0 and S1, C2 as S2.
  void handshake() {
    pumpWriter();
    pumpReader();
    pumpWriter();
    pumpReader();
  }
  // The wire from this position on (for byte checks).
  std::vector<uint8_t> wireFrom(size_t position) const { return {wire.begin() + long(position), wire.end()}; }

  std::vector<uint8_t> wire;
  size_t readPosition = 0;
  // Bytes the sink takes and the source gives per call, to cut pieces short.
  uint32_t sinkLimit = std::numeric_limits<uint32_t>::max();
  uint32_t sourceLimit = std::numeric_limits<uint32_t>::max();
  std::vector<Event> events;
  TCChunkWriter writer{&sink, this};
  TCChunkReader reader{&source, this, &onEvent, this};

 private:
  static uint32_t sink(void* context, const uint8_t* bytes, uint32_t count) {
    auto* self = static_cast<ChunkLoop*>(context);
    const uint32_t n = count < self->sinkLimit ? count : self->sinkLimit;
    self->wire.insert(self->wire.end(), bytes, bytes + n);
    return n;
  }
  static uint32_t source(void* context, uint8_t* destination, uint32_t count, bool* more) {
    auto* self = static_cast<ChunkLoop*>(context);
    const size_t left = self->wire.size() - self->readPosition;
    uint32_t n = uint32_t(count < left ? count : left);
    if (n > self->sourceLimit) n = self->sourceLimit;
    std::copy_n(self->wire.begin() + long(self->readPosition), n, destination);
    self->readPosition += n;
    *more = self->readPosition < self->wire.size();
    return n;
  }
  static void onEvent(void* context, TCChunkEvent event, const uint8_t* data, uint32_t size, uint32_t extra) {
    auto* self = static_cast<ChunkLoop*>(context);
    self->events.push_back({event, std::vector<uint8_t>(data, data + (data ? size : 0)), extra});
    if (event != TCChunkEvent::kUserControl) self->writer.OnEvent(event, data, size, extra);
  }
};

}  // namespace rtmpclient
