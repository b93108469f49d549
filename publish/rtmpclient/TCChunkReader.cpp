/*
 * Parses the server's RTMP bytes, first the handshake and then chunks, and joins the chunks into
 * messages. Next() drives a state machine that can stop at any byte: when the read callback has
 * nothing more, it returns null, and m_state and m_piecePosition let the next call go on from
 * there. Finished messages pass to the caller, except those on chunk stream 2, which are handled
 * here and mostly reported as events. Once m_error is set, nothing more is read until Restart().
 */
#include "publish/rtmpclient/TCChunkReader.h"

#include <algorithm>

#include "publish/rtmpclient/MillisecondClock.h"
#include "publish/rtmpclient/RtmpLog.h"

namespace rtmpclient {

namespace {

constexpr uint32_t kControlChunkStream = 2;
// Indexed by the two format bits of the basic header; each higher format leaves out more fields.
constexpr uint32_t kHeaderLengths[4] = {11, 7, 3, 0};

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

TCChunkReader::TCChunkReader(ReadFunction read, void* readContext, EventFunction event, void* eventContext)
    : m_read(read), m_readContext(readContext), m_event(event), m_eventContext(eventContext) {}

TCChunkReader::~TCChunkReader() { Clear(); }

void TCChunkReader::Clear() {
  for (TCChunkStream* stream : m_streams) delete stream;
  m_streams.clear();
  m_current = nullptr;
  m_state = kBasicHeader;
  m_piecePosition = 0;
}

void TCChunkReader::Restart() {
  Clear();
  m_chunkSize = 128;
  m_versionRead = false;
  // Counts down both handshake blocks, S1 and then S2, which readHandshake() takes one at a time.
  m_handshakeRemaining = 2 * kHandshakeSize;
  m_handshake.assign(kHandshakeSize, 0);
  m_windowAcknowledgementSize = 250000;
  m_receivedAtLastAcknowledgement = 0;
  m_totalReceived = 0;
  m_acknowledgementsEnabled = true;
  m_error = false;
}

void TCChunkReader::report(TCChunkEvent event, const uint8_t* data, uint32_t size, uint32_t extra) {
  if (m_event) m_event(m_eventContext, event, data, size, extra);
}

// Reads one piece of exactly length bytes, over several calls if need be. With 4 of 11 bytes
// available it returns false at position 4, and the next call asks for the other 7. Callers must
// therefore repeat the same destination and length until it returns true. A length of 0 succeeds
// without reading.
bool TCChunkReader::fill(uint8_t* destination, uint32_t length, bool* more) {
  while (m_piecePosition < length) {
    bool available = false;
    const uint32_t n = m_read(m_readContext, destination + m_piecePosition, length - m_piecePosition, &available);
    m_totalReceived += n;
    m_piecePosition += n;
    *more = available;
    if (n == 0) return false;
  }
  m_piecePosition = 0;
  return true;
}

bool TCChunkReader::readHandshake(bool* more) {
  if (!m_versionRead) {
    uint8_t version = 0;
    if (!fill(&version, 1, more)) return false;
    m_versionRead = true;
    if (version > 3) {
      GetRtmpLog()->Printf("server version %u refused\n", version);
      m_error = true;
      return false;
    }
    report(TCChunkEvent::kServerVersion, nullptr, 0, version);
    // Servers below version 3 get no acknowledgements; CheckAcknowledgement() returns at once for
    // them.
    if (version < 3) {
      m_acknowledgementsEnabled = false;
      report(TCChunkEvent::kOldVersionEnd, nullptr, 0, version);
    }
    m_handshakeStart = MillisecondClock();
    return true;
  }
  if (!fill(m_handshake.data(), kHandshakeSize, more)) return false;
  // The full count is still open, so this block is S1; the second pass through the same buffer is
  // S2.
  if (m_handshakeRemaining == 2 * kHandshakeSize) {
    // The mask undoes the clock's 31-bit wrap: from 0x7FFFFFF0 to 0x10 gives 0x20, which is 32 ms.
    const uint32_t elapsed = (MillisecondClock() - m_handshakeStart) & 0x7FFFFFFF;
    report(TCChunkEvent::kS1Received, m_handshake.data(), kHandshakeSize, elapsed);
  } else {
    report(TCChunkEvent::kS2Received, m_handshake.data(), kHandshakeSize, 0);
    // Swapping with an empty vector frees the memory, which clear() would keep reserved.
    std::vector<uint8_t>().swap(m_handshake);
  }
  m_handshakeRemaining -= kHandshakeSize;
  return true;
}

TCChunkStream* TCChunkReader::findOrCreateStream(uint32_t chunkStreamId) {
  for (TCChunkStream* stream : m_streams)
    if (stream->chunkStreamId == chunkStreamId) return stream;
  // Bounds how many chunk streams the server can make this side allocate; Next() treats the null
  // as an error.
  if (m_streams.size() >= kMaxChunkStreams) {
    GetRtmpLog()->Printf("too many incoming chunk streams (%u)\n", chunkStreamId);
    return nullptr;
  }
  auto* stream = new TCChunkStream;
  stream->chunkStreamId = chunkStreamId;
  m_streams.insert(m_streams.begin(), stream);
  return stream;
}

// Sums the capacity of unfinished messages, not the bytes received, because the limit is about
// memory held.
uint64_t TCChunkReader::partialBytes() const {
  uint64_t total = 0;
  for (const TCChunkStream* stream : m_streams)
    if (stream->currentMessage) total += stream->currentMessage->capacity();
  return total;
}

bool TCChunkReader::startMessage() {
  TCChunkStream& s = *m_current;
  // Next() zeroes the running value for format 0, so its field counts as absolute and the others
  // as steps: 1000 and then 40 gives 1040. This runs once per message, so continuing chunks add
  // nothing.
  s.runningTimestamp += s.timestampField();
  const uint32_t length = s.imageLength();
  if (length > kMaxMessageLength) {
    GetRtmpLog()->Printf("incoming message of %u bytes refused\n", length);
    return false;
  }
  // Reserves at most 65536 bytes at first, so a large declared length takes memory only as its
  // bytes arrive.
  const uint32_t first = std::min<uint32_t>(length, 0x10000);
  if (partialBytes() + first > kMaxPartialBytes) return false;
  TCMessage* message = TCMessage::create(std::max<uint32_t>(first, TCMessage::kDefaultCapacity));
  if (!message) return false;
  message->setType(s.imageType());
  message->setLength(length);
  message->setTimestamp(s.runningTimestamp);
  message->setStreamId(s.imageStreamId());
  s.currentMessage = message;
  s.transferred = 0;
  return true;
}

bool TCChunkReader::growMessage(TCMessage* message, uint32_t needed) {
  if (needed <= message->capacity()) return true;
  // Doubles, but never past the declared length. A message of 200000 bytes goes from 65536 to
  // 131072 and then to 200000.
  const uint32_t grown = std::min(std::max(2 * message->capacity(), needed), message->length());
  if (partialBytes() + (grown - message->capacity()) > kMaxPartialBytes) return false;
  return message->resize(grown);
}

TCMessage* TCChunkReader::Next(bool* more) {
  *more = false;
  while (!m_error) {
    if (m_handshakeRemaining > 0) {
      if (!readHandshake(more)) return nullptr;
      continue;
    }
    switch (m_state) {
      case kBasicHeader: {
        if (!fill(m_basicHeader, 1, more)) return nullptr;
        const uint32_t low = m_basicHeader[0] & 0x3F;
        // The low six bits select the form: 0 means a two-byte header, 1 a three-byte one, and
        // other values are the id itself.
        m_basicLength = low == 0 ? 2 : low == 1 ? 3 : 1;
        // The two-byte form does not fill this byte, so a value left from an earlier header would
        // distort the id.
        m_basicHeader[2] = 0;
        m_state = kBasicHeaderRest;
        break;
      }
      case kBasicHeaderRest: {
        if (m_basicLength > 1 && !fill(m_basicHeader + 1, m_basicLength - 1, more)) return nullptr;
        uint32_t id = m_basicHeader[0] & 0x3F;
        // For a three-byte header ending in 10 and 2, the id is 64 + 10 + 512 = 586.
        if (id <= 1) id = 64 + m_basicHeader[1] + 256u * m_basicHeader[2];
        m_current = findOrCreateStream(id);
        if (!m_current) {
          m_error = true;
          break;
        }
        const uint32_t format = m_basicHeader[0] >> 6;
        m_headerLength = kHeaderLengths[format];
        if (format == 0) m_current->runningTimestamp = 0;
        m_state = kMessageHeader;
        break;
      }
      case kMessageHeader:
        // A shorter header overwrites only the front of the image, so omitted fields keep the
        // values of this chunk stream's previous header.
        if (!fill(m_current->headerImage, m_headerLength, more)) return nullptr;
        m_state = kExtendedTimestamp;
        break;
      case kExtendedTimestamp:
        // Checked for every chunk, continuing ones included; skipping these four bytes would make
        // them part of the payload.
        if (m_current->hasExtendedTimestamp() && !fill(m_current->extendedTimestamp, 4, more)) return nullptr;
        // A message already in progress means that this chunk continues it, and no new one is
        // started.
        if (!m_current->currentMessage && !startMessage()) {
          m_error = true;
          break;
        }
        // With a chunk size of 128, a message of 300 bytes arrives in pieces of 128, 128 and 44.
        m_pieceLength = std::min(m_chunkSize, m_current->currentMessage->length() - m_current->transferred);
        m_state = kPayload;
        break;
      case kPayload: {
        TCChunkStream& s = *m_current;
        TCMessage* message = s.currentMessage;
        if (!growMessage(message, s.transferred + m_pieceLength)) {
          m_error = true;
          break;
        }
        if (!fill(message->data() + s.transferred, m_pieceLength, more)) return nullptr;
        s.transferred += m_pieceLength;
        // Set before the message can be returned, so the next call starts at a new chunk.
        m_state = kBasicHeader;
        if (s.transferred < message->length()) break;
        // Detached from the chunk stream first, since the message is now either the caller's or
        // deleted below.
        s.currentMessage = nullptr;
        s.transferred = 0;
        if (s.chunkStreamId != kControlChunkStream) return message;
        handleControl(*message);
        delete message;
        break;
      }
    }
  }
  return nullptr;
}

void TCChunkReader::handleControl(const TCMessage& message) {
  const uint8_t* payload = message.data();
  // Payloads shorter than their fields read as zeros: the data area ends in zero bytes.
  const uint32_t value = message.length() >= 4 ? readU32(payload) : 0;
  switch (message.type()) {
    case 1:
      // 0 would stall on empty pieces; the top bit is reserved.
      if (value == 0 || (value & 0x80000000u)) {
        GetRtmpLog()->Printf("Set Chunk Size %u refused\n", value);
        m_error = true;
        return;
      }
      m_chunkSize = value;
      break;
    case 2:
      // Abort: drops the partial message of the named chunk stream but keeps its header fields,
      // which later short headers build on.
      for (TCChunkStream* stream : m_streams) {
        if (stream->chunkStreamId != value) continue;
        delete stream->currentMessage;
        stream->currentMessage = nullptr;
        stream->transferred = 0;
      }
      break;
    case 3:
      report(TCChunkEvent::kAcknowledgementReceived, payload, message.length(), value);
      break;
    case 4:
      report(TCChunkEvent::kUserControl, payload, message.length(), 0);
      break;
    case 5:
      m_windowAcknowledgementSize = value;
      report(TCChunkEvent::kWindowAcknowledgementSize, payload, message.length(), value);
      // The new window may be smaller than what has already arrived, so an acknowledgement can be
      // due at once. Shift 1 sends it after half the window.
      CheckAcknowledgement(1);
      break;
    case 6: {
      // Copied into five bytes of its own, so the event has its full size even when the payload
      // lacks the last byte, which then reads as 0.
      const uint8_t bytes[5] = {payload[0], payload[1], payload[2], payload[3], message.length() >= 5 ? payload[4] : uint8_t(0)};
      report(TCChunkEvent::kPeerBandwidth, bytes, 5, value);
      break;
    }
    default:
      GetRtmpLog()->Printf("unknown control message type %u\n", message.type());
      m_error = true;
      break;
  }
}

void TCChunkReader::CheckAcknowledgement(int shift) {
  if (!m_acknowledgementsEnabled) return;
  const uint32_t since = m_totalReceived - m_receivedAtLastAcknowledgement;
  // With a window of 250000 and shift 1, nothing is sent up to 125000 bytes; byte 125001 makes it
  // due.
  if (since <= (m_windowAcknowledgementSize >> shift)) return;
  // Restart the counters before the 32-bit sequence number wraps.
  if (m_totalReceived > 0xEFFFFFFFu) m_totalReceived = m_receivedAtLastAcknowledgement = since;
  m_receivedAtLastAcknowledgement = m_totalReceived;
  // The total goes out with the highest byte first, the order readU32() expects on the way in.
  const uint8_t bytes[4] = {uint8_t(m_totalReceived >> 24), uint8_t(m_totalReceived >> 16),
                            uint8_t(m_totalReceived >> 8), uint8_t(m_totalReceived)};
  report(TCChunkEvent::kAcknowledgementToSend, bytes, 4, m_totalReceived);
}

}  // namespace rtmpclient
