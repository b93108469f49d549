/*
 * Turns queued messages into a paced byte stream for the write function, after sending the
 * client's part of the handshake. Produce resumes from saved state, m_writeState for the piece and
 * m_piecePosition for the byte, so a sink that takes part of a piece is asked for the rest on a
 * later call. Between chunks PickChannel chooses a stream by weighted share, prepareChunk builds
 * its headers, and finishPayload either leaves the stream for another turn or gives back the
 * finished message. Reader events enter through OnEvent and change the same counters and control
 * queues under m_lock.
 */
#include "publish/rtmpclient/TCChunkWriter.h"

#include <algorithm>

#include "publish/rtmpclient/MillisecondClock.h"
#include "publish/rtmpclient/RtmpLog.h"
#include "publish/rtmpclient/TCControlMessage.h"

namespace rtmpclient {

namespace {

constexpr uint32_t kControlChunkStream = 2;
// Indexed by chunk format: 0 sends the whole header image, 1 leaves out the stream id, 2 sends the
// timestamp delta alone, 3 sends nothing. Each shorter form is a prefix of the image, so one
// buffer serves all four.
constexpr uint32_t kHeaderLengths[4] = {11, 7, 3, 0};
constexpr uint8_t kVersion = 3;

enum ControlType : uint8_t {
  kSetChunkSize = 1,
  kAbortMessage = 2,
  kAcknowledgement = 3,
  kUserControl = 4,
  kWindowAcknowledgementSize = 5,
};

void put24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}

void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  put24(p + 1, v);
}

}  // namespace

TCChunkWriter::TCChunkWriter(WriteFunction write, void* writeContext)
    : m_write(write), m_writeContext(writeContext), m_controlStream(new TCChunkStream),
      m_previousAcknowledgementTime(MillisecondClock()) {
  // The id must be set before AddChannel, which recognises the control stream by it and would
  // otherwise assign an id from 3 up.
  m_controlStream->chunkStreamId = kControlChunkStream;
  m_controlStream->dequeue = &TCChunkWriter::dequeueControl;
  m_controlStream->dequeueContext = this;
  AddChannel(m_controlStream, kControlWeight, 0);
}

TCChunkWriter::~TCChunkWriter() {
  // Purging may queue Abort Messages, so Clear comes after it to free them. Channels not marked
  // for removal are left alone; apart from those, just the control stream is deleted here.
  purgeRemoved();
  Clear();
  delete m_controlStream;
}

TCMessage* TCChunkWriter::dequeueControl(void* context, int, uint32_t* streamId, uint32_t* timestamp) {
  auto* self = static_cast<TCChunkWriter*>(context);
  std::lock_guard<std::recursive_mutex> lock(self->m_lock);
  // List B waits until list A is empty, so chunk size, abort, acknowledgement and window messages
  // overtake User Control messages.
  std::deque<TCMessage*>& list = !self->m_controlA.empty() ? self->m_controlA : self->m_controlB;
  if (list.empty()) return nullptr;
  TCMessage* message = list.front();
  list.pop_front();
  *streamId = 0;
  *timestamp = 0;
  return message;
}

void TCChunkWriter::queueControl(TCMessage* message, bool listA) {
  if (!message) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  (listA ? m_controlA : m_controlB).push_back(message);
}

// A short write leaves m_piecePosition where it stopped, and the next call must pass the same
// piece again to continue from there. A piece of length 0 is complete at once without calling the
// write function. Handshake bytes count in m_totalSent too.
bool TCChunkWriter::writePiece(const uint8_t* bytes, uint32_t length, bool* wrote) {
  while (m_piecePosition < length) {
    const uint32_t n = m_write(m_writeContext, bytes + m_piecePosition, length - m_piecePosition);
    if (n == 0) return false;
    *wrote = true;
    m_piecePosition += n;
    m_totalSent += n;
  }
  m_piecePosition = 0;
  return true;
}

// State 1 sends C0 and C1, state 2 waits for S1 and sends C2, state 3 means chunks may flow. The
// buffer is built once and kept until fully written, because a resumed write must continue the
// same bytes.
TCMessage* TCChunkWriter::produceHandshake(bool* wrote) {
  if (m_handshakeState == 1) {
    if (m_c0c1.empty()) {
      m_c0c1.assign(1 + TCChunkReader::kHandshakeSize, 0);
      m_c0c1[0] = kVersion;
      const uint32_t now = MillisecondClock();
      put32(&m_c0c1[1], now);
      // Filler the server only echoes: a small linear congruential sequence.
      uint32_t seed = now & 0xFF;
      // Index 0 is the version, 1 to 4 the time and 5 to 8 stay zero, so the filler starts at 9.
      for (size_t i = 9; i < m_c0c1.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        m_c0c1[i] = uint8_t(seed >> 16);
      }
    }
    if (!writePiece(m_c0c1.data(), uint32_t(m_c0c1.size()), wrote)) return nullptr;
    // The swap frees the memory, which clear() would keep.
    std::vector<uint8_t>().swap(m_c0c1);
    m_handshakeState = 2;
    return nullptr;
  }
  if (m_c2.empty()) return nullptr;  // S1 not yet received
  if (!writePiece(m_c2.data(), uint32_t(m_c2.size()), wrote)) return nullptr;
  std::vector<uint8_t>().swap(m_c2);
  m_handshakeState = 3;
  return nullptr;
}

TCMessage* TCChunkWriter::Produce(bool* wrote) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *wrote = false;
  if (m_handshakeState != 3) return produceHandshake(wrote);

  if (!m_currentChannel) {
    // Credit is checked between chunks, so a chunk once begun is always allowed to finish. At the
    // starting values sending pauses above 250000 + 10 * 250000 = 2750000 bytes; the sum is 64-bit
    // so that it cannot wrap. A pending Acknowledgement lifts the pause, or it could not go out
    // itself.
    if (!m_acknowledgementPending &&
        uint64_t(m_totalSent) > uint64_t(m_creditLimit) + 10 * uint64_t(m_bandwidth))
      return nullptr;
    bool tookNew = false;
    TCChunkStream* channel = PickChannel(&tookNew);
    if (!channel) return nullptr;
    // Taking a message is progress even if the sink then accepts no byte.
    if (tookNew) *wrote = true;
    m_currentChannel = channel;
    prepareChunk(*channel, tookNew);
  }
  TCChunkStream& channel = *m_currentChannel;
  // Enters at the piece where the last call stopped and falls through the rest, so one call can
  // write a whole chunk.
  switch (m_writeState) {
    case kBasicHeader:
      if (!writePiece(m_basicHeader, m_basicLength, wrote)) return nullptr;
      m_writeState = kMessageHeader;
      [[fallthrough]];
    case kMessageHeader:
      if (!writePiece(channel.headerImage, m_headerLength, wrote)) return nullptr;
      m_writeState = kExtendedTimestamp;
      [[fallthrough]];
    case kExtendedTimestamp:
      // Sent with continuation chunks as well, since their header image still holds 0xFFFFFF.
      if (channel.hasExtendedTimestamp() && !writePiece(channel.extendedTimestamp, 4, wrote)) return nullptr;
      m_writeState = kPayload;
      [[fallthrough]];
    case kPayload:
      if (!writePiece(channel.currentMessage->data() + channel.transferred, m_payloadLength, wrote)) return nullptr;
      break;
  }
  return finishPayload(channel);
}

// Picks the shortest header the receiver can expand from the previous one on this chunk stream.
// With equal length and type, messages at 1000, 1020 and 1040 get format 0 with timestamp 1000,
// format 2 with delta 20, then format 3, because the delta is still 20. A continuation chunk uses
// format 3 and leaves the image untouched.
void TCChunkWriter::prepareChunk(TCChunkStream& channel, bool startsMessage) {
  uint32_t format = 3;
  if (startsMessage) {
    const TCMessage& message = *channel.currentMessage;
    const int64_t delta = int64_t(channel.messageTimestamp) - int64_t(channel.runningTimestamp);
    // A new message stream id, a timestamp that goes back or a running timestamp of 0 needs the
    // full header with an absolute time. The last case covers a fresh channel and the control
    // messages, which are all stamped 0.
    if (channel.messageStreamId == channel.imageStreamId() && channel.runningTimestamp != 0 && delta >= 0) {
      if (message.length() == channel.imageLength() && message.type() == channel.imageType()) {
        if (channel.timestampField() != uint32_t(delta)) {
          format = 2;
          channel.setTimestampField(uint32_t(delta));
        }
      } else {
        format = 1;
        channel.setTimestampField(uint32_t(delta));
      }
    } else {
      format = 0;
      channel.setTimestampField(channel.messageTimestamp);
      for (int i = 0; i < 4; ++i) channel.headerImage[7 + i] = uint8_t(channel.messageStreamId >> (8 * i));
    }
    if (format <= 1) {
      put24(channel.headerImage + 3, message.length());
      channel.headerImage[6] = message.type();
    }
  }
  const uint32_t id = channel.chunkStreamId;
  const uint8_t top = uint8_t(format << 6);
  // Ids below 64 fit in the first byte. Otherwise its low bits are 0 or 1 to announce one or two
  // more bytes holding id - 64, low byte first: id 70 gives 6, id 400 gives 336, sent as 80 and 1.
  if (id < 64) {
    m_basicHeader[0] = uint8_t(top | id);
    m_basicLength = 1;
  } else if (id < 320) {
    m_basicHeader[0] = top;
    m_basicHeader[1] = uint8_t(id - 64);
    m_basicLength = 2;
  } else {
    m_basicHeader[0] = uint8_t(top | 1);
    m_basicHeader[1] = uint8_t((id - 64) % 256);
    m_basicHeader[2] = uint8_t((id - 64) / 256);
    m_basicLength = 3;
  }
  m_headerLength = kHeaderLengths[format];
  // A 300-byte message at chunk size 128 goes out as 128, 128 and 44 bytes.
  m_payloadLength = std::min(m_chunkSize, channel.currentMessage->length() - channel.transferred);
  m_writeState = kBasicHeader;
  m_piecePosition = 0;
}

// Runs once the chunk is wholly written. An unfinished message stays on its channel, and dropping
// m_currentChannel lets another stream send the next chunk in between.
TCMessage* TCChunkWriter::finishPayload(TCChunkStream& channel) {
  TCMessage* message = channel.currentMessage;
  channel.transferred += m_payloadLength;
  m_currentChannel = nullptr;
  m_writeState = kBasicHeader;
  if (channel.transferred < message->length()) {
    if (message->mediaClass() == 0) {
      // Audio goes out in one chunk where it can: a large chunk size before its next piece.
      const uint32_t needed = std::min<uint32_t>(message->length(), 1024);
      // m_pendingChunkSize stops the same request from being queued after each chunk. A 400-byte
      // message at chunk size 128 asks for 400 once; a 3000-byte one asks for 1024.
      if (m_chunkSize < needed && m_pendingChunkSize < needed) {
        m_pendingChunkSize = needed;
        queueControl(TCControlMessage(kSetChunkSize).add(needed, 4).makeMessage(), true);
      }
    }
    return nullptr;
  }
  // Moves on completion only, as the next message's delta is counted from here.
  channel.runningTimestamp = channel.messageTimestamp;
  channel.currentMessage = nullptr;
  channel.transferred = 0;
  if (&channel == m_controlStream) {
    OnControlSent(*message);
    delete message;
    return nullptr;
  }
  GetRtmpLog()->Printf("TCMessage completed type=%u time=%u length=%u\n", message->type(), channel.messageTimestamp,
                       message->length());
  return message;
}

// The new chunk size takes effect after its message has fully left, the point at which the
// receiver switches too; changing it earlier would cut chunks the receiver misreads. A larger size
// still queued keeps m_pendingChunkSize set.
void TCChunkWriter::OnControlSent(const TCMessage& message) {
  const uint8_t* p = message.data();
  const uint32_t value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  if (message.type() == kSetChunkSize) {
    m_chunkSize = value;
    if (m_pendingChunkSize <= value) m_pendingChunkSize = 0;
  } else if (message.type() == kAcknowledgement) {
    m_acknowledgementPending = false;
  }
}

// Needed whenever the set of channels changes: a newcomer with no picks would otherwise win
// against long-served channels until it caught up.
void TCChunkWriter::resetFairness() {
  for (TCChunkStream* channel : m_channels) channel->served = 0;
  std::fill(std::begin(m_history), std::end(m_history), 0);
  m_historyIndex = 0;
}

void TCChunkWriter::purgeRemoved() {
  bool removed = false;
  for (auto it = m_channels.begin(); it != m_channels.end();) {
    TCChunkStream* channel = *it;
    if (!channel->remove) {
      ++it;
      continue;
    }
    // The receiver may hold part of this message and has to be told to drop it. The message itself
    // is freed by the stream's destructor.
    if (channel->currentMessage)
      queueControl(TCControlMessage(kAbortMessage).add(channel->chunkStreamId, 4).makeMessage(), true);
    if (m_currentChannel == channel) m_currentChannel = nullptr;
    m_totalWeight -= channel->weight;
    it = m_channels.erase(it);
    delete channel;
    removed = true;
  }
  if (removed) resetFairness();
}

// Chooses the channel with the least service for its weight over the last 100 picks. With weights
// 1000 and 500, served 6 and 2, the shares are 6 / 0.667 = 9 and 2 / 0.333 = 6, so the second goes
// next. Ties go to the lower id, which puts the control stream first after a reset. Weight 0 is
// never picked.
TCChunkStream* TCChunkWriter::PickChannel(bool* tookNew) {
  *tookNew = false;
  purgeRemoved();
  for (TCChunkStream* channel : m_channels) channel->skip = false;
  TCChunkStream* chosen = nullptr;
  for (;;) {
    TCChunkStream* candidate = nullptr;
    float best = 0;
    for (TCChunkStream* channel : m_channels) {
      if (channel->skip || channel->weight == 0) continue;
      const float share = float(channel->served) / (float(channel->weight) / float(m_totalWeight));
      if (!candidate || share < best) {
        candidate = channel;
        best = share;
      }
    }
    if (!candidate) return nullptr;
    if (candidate->currentMessage) {
      chosen = candidate;
      break;
    }
    uint32_t streamId = 0, timestamp = 0;
    TCMessage* message =
        candidate->dequeue ? candidate->dequeue(candidate->dequeueContext, candidate->tag, &streamId, &timestamp) : nullptr;
    if (!message) {
      // Nothing to send: leave it out of this pick and try the next best. Each failed pass rules
      // out one channel, so the loop ends.
      candidate->skip = true;
      continue;
    }
    candidate->currentMessage = message;
    candidate->messageStreamId = streamId;
    candidate->messageTimestamp = timestamp;
    candidate->transferred = 0;
    *tookNew = true;
    chosen = candidate;
    break;
  }
  ++chosen->served;
  // The pick made 100 picks ago leaves the window.
  const uint8_t old = m_history[m_historyIndex];
  for (TCChunkStream* channel : m_channels) {
    if (uint8_t(channel->chunkStreamId) == old) {
      if (channel->served > 0) --channel->served;
      break;
    }
  }
  m_history[m_historyIndex] = uint8_t(chosen->chunkStreamId);
  m_historyIndex = (m_historyIndex + 1) % kHistorySize;
  return chosen;
}

void TCChunkWriter::AddChannel(TCChunkStream* stream, uint32_t weight, int tag) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  stream->weight = weight;
  stream->tag = tag;
  stream->remove = false;
  if (stream->chunkStreamId == kControlChunkStream) {
    m_channels.insert(m_channels.begin(), stream);
  } else {
    // Walks the ascending ids to the first gap: with 2, 3 and 5 present the stream gets 4 and goes
    // in before 5. Keeping the vector sorted is what makes this walk work.
    uint32_t id = 3;
    auto at = m_channels.begin();
    for (; at != m_channels.end(); ++at) {
      if ((*at)->chunkStreamId > id) break;
      id = (*at)->chunkStreamId + 1;
    }
    stream->chunkStreamId = id;
    m_channels.insert(at, stream);
  }
  resetFairness();
  m_totalWeight += weight;
}

void TCChunkWriter::RemoveChannel(TCChunkStream* stream) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Only marked, because Produce may be in the middle of a chunk of this stream. Its id stays
  // taken until purgeRemoved deletes it.
  stream->remove = true;
}

bool TCChunkWriter::OnEvent(TCChunkEvent event, const uint8_t* data, uint32_t size, uint32_t extra) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  switch (event) {
    case TCChunkEvent::kAcknowledgementToSend:
      queueControl(TCControlMessage(kAcknowledgement).add(extra, 4).makeMessage(), true);
      m_acknowledgementPending = true;
      return true;
    case TCChunkEvent::kAcknowledgementReceived:
      OnAcknowledgement(extra);
      return true;
    case TCChunkEvent::kServerVersion:
      return extra == kVersion;
    case TCChunkEvent::kOldVersionEnd:
      return false;
    case TCChunkEvent::kS1Received:
      if (data && size == uint32_t(TCChunkReader::kHandshakeSize)) {
        // C2 echoes S1 with bytes 4 to 7 replaced by the number from the reader. Filling m_c2 is
        // what releases produceHandshake from its wait.
        m_c2.assign(data, data + size);
        put32(&m_c2[4], extra);
      }
      return true;
    case TCChunkEvent::kPeerBandwidth:
      // A payload without the fifth byte counts as limit type 0.
      OnPeerBandwidth(int32_t(extra), size >= 5 ? data[4] : 0);
      return true;
    case TCChunkEvent::kS2Received:
    case TCChunkEvent::kWindowAcknowledgementSize:
    case TCChunkEvent::kUserControl:
      return true;
  }
  return true;
}

// Sets how far m_totalSent may go. With bandwidth 250000, sequence 300000, 400000 sent in total
// and 200000 of it in the last 500 ms, the allowance is 125000 and the excess 75000. The window
// has 150000 left, so credit is the larger of 25001 and 175000, and the limit becomes 575000. If
// more than a window is unacknowledged, credit is 0.
void TCChunkWriter::OnAcknowledgement(uint32_t sequence) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const uint32_t sentSince = m_totalSent - m_sentAtPreviousAcknowledgement;
  m_sentAtPreviousAcknowledgement = m_totalSent;
  if (sequence < m_lastAcknowledged) {
    // The server's counter restarted.
    m_totalSent -= m_lastAcknowledged;
    m_creditLimit = 0;
  }
  m_lastAcknowledged = sequence;
  const uint32_t now = MillisecondClock();
  const uint32_t elapsed = (now - m_previousAcknowledgementTime) & 0x7FFFFFFF;
  m_previousAcknowledgementTime = now;
  const uint32_t allowance = uint32_t(uint64_t(m_bandwidth) * elapsed / 1000);
  const int64_t excess = sentSince > allowance ? int64_t(sentSince - allowance) : 0;
  const int64_t outstanding = int64_t(m_bandwidth) + m_lastAcknowledged - m_totalSent;
  int64_t credit = 0;
  if (outstanding >= 0) credit = std::max(outstanding - m_bandwidth / 2 + 1, int64_t(m_bandwidth) - excess);
  m_creditLimit = uint32_t(std::max<int64_t>(credit, 0) + m_totalSent);
}

void TCChunkWriter::OnPeerBandwidth(int32_t window, int limitType) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (window <= 0) return;
  const uint32_t value = std::max<uint32_t>(uint32_t(window), 1000);
  const uint32_t before = m_bandwidth;
  // Type 0 sets the value outright and type 1 can only lower it: 500000 against 250000 changes
  // nothing. Other types apply only if the last type 0 or 1 limit was type 0.
  if (limitType == 0) {
    m_bandwidth = value;
    m_lastLimitWasHard = true;
  } else if (limitType == 1) {
    m_bandwidth = std::min(m_bandwidth, value);
    m_lastLimitWasHard = false;
  } else if (m_lastLimitWasHard && value != m_bandwidth) {
    m_bandwidth = value;
  }
  // An unchanged value grants no new credit and is not announced again.
  if (m_bandwidth == before) return;
  m_creditLimit += m_bandwidth;
  queueControl(TCControlMessage(kWindowAcknowledgementSize).add(m_bandwidth, 4).makeMessage(), true);
}

void TCChunkWriter::QueueUserControlBytes(const uint8_t* bytes, uint32_t count) {
  queueControl(TCControlMessage(kUserControl).addBytes(bytes, count).makeMessage(), false);
}

void TCChunkWriter::Clear() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (TCMessage* message : m_controlA) delete message;
  for (TCMessage* message : m_controlB) delete message;
  m_controlA.clear();
  m_controlB.clear();
  // The queued Set Chunk Size has just been deleted; a value left here would block a new request.
  m_pendingChunkSize = 0;
  m_currentChannel = nullptr;
  m_writeState = kBasicHeader;
  m_piecePosition = 0;
  resetFairness();
}

void TCChunkWriter::Restart() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Takes m_lock a second time, which the recursive mutex permits.
  Clear();
  for (TCChunkStream* channel : m_channels) {
    channel->transferred = 0;
    // Zero makes the next message taken on this channel start with a full header, as a new
    // connection has no earlier one to build on.
    channel->runningTimestamp = 0;
    std::fill(std::begin(channel->headerImage), std::end(channel->headerImage), 0);
    std::fill(std::begin(channel->extendedTimestamp), std::end(channel->extendedTimestamp), 0);
  }
  m_chunkSize = 128;
  m_bandwidth = 250000;
  m_lastAcknowledged = 0;
  m_totalSent = 0;
  m_sentAtPreviousAcknowledgement = 0;
  m_creditLimit = 250000;
  m_previousAcknowledgementTime = MillisecondClock();
  m_acknowledgementPending = false;
  m_lastLimitWasHard = true;
  m_handshakeState = 1;
  m_c0c1.clear();
  m_c2.clear();
}

uint32_t TCChunkWriter::bandwidth() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_bandwidth;
}

uint32_t TCChunkWriter::totalSent() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_totalSent;
}

uint32_t TCChunkWriter::chunkSize() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_chunkSize;
}

// True once C2 has been handed over in full; S2 is not waited for.
bool TCChunkWriter::established() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_handshakeState == 3;
}

}  // namespace rtmpclient
