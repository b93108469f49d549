#pragma once
// The incoming side of the chunk layer: S0, S1 and S2 of the plain handshake, then chunks
// reassembled into messages, with the protocol control messages handled on the way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "publish/rtmpclient/TCChunkStream.h"
#include "publish/rtmpclient/TCMessage.h"

namespace rtmpclient {

// What the reader reports to its owner. data and size carry the payload (S1's 1536 bytes, the
// control message's payload); extra the number that goes with it (see each event).
enum class TCChunkEvent {
  kAcknowledgementToSend,      // extra: the sequence number; data: its 4 bytes
  kAcknowledgementReceived,    // extra: the sequence number
  kUserControl,                // data: event type and event data
  kServerVersion,              // extra: S0
  kOldVersionEnd,
  kS1Received,                 // data: S1; extra: milliseconds it took to arrive
  kS2Received,                 // data: S2
  kPeerBandwidth,              // extra: the window; data: window and limit type
  kWindowAcknowledgementSize,  // extra: the size
};

class TCChunkReader {
 public:
  // Copies up to count bytes to destination and returns how many; *more tells whether the
  // source still holds bytes.
  using ReadFunction = uint32_t (*)(void* context, uint8_t* destination, uint32_t count, bool* more);
  using EventFunction = void (*)(void* context, TCChunkEvent event, const uint8_t* data, uint32_t size,
                                 uint32_t extra);

  static constexpr uint32_t kMaxMessageLength = 0xA00000;
  // Bounds on what a server can make us hold: chunk streams, and bytes of unfinished messages.
  static constexpr size_t kMaxChunkStreams = 64;
  static constexpr uint64_t kMaxPartialBytes = 2 * uint64_t(kMaxMessageLength);
  static constexpr int kHandshakeSize = 1536;

  TCChunkReader(ReadFunction read, void* readContext, EventFunction event, void* eventContext);
  ~TCChunkReader();
  TCChunkReader(const TCChunkReader&) = delete;
  TCChunkReader& operator=(const TCChunkReader&) = delete;

  // The next complete message outside chunk stream 2 (the caller owns it), or null when the
  // source is exhausted or the reader is in error.
  TCMessage* Next(bool* more);
  // Reports an Acknowledgement when more than (window >> shift) bytes came since the last one.
  void CheckAcknowledgement(int shift);
  void Clear();
  // Back to the start of a connection: handshake, chunk size, window and counters.
  void Restart();

  bool error() const { return m_error; }
  uint32_t totalReceived() const { return m_totalReceived; }
  uint32_t chunkSize() const { return m_chunkSize; }
  uint32_t windowAcknowledgementSize() const { return m_windowAcknowledgementSize; }

 private:
  enum State { kBasicHeader = 1, kBasicHeaderRest, kMessageHeader, kExtendedTimestamp, kPayload };

  // Reads into destination until length bytes of the current piece are there; true when done.
  bool fill(uint8_t* destination, uint32_t length, bool* more);
  bool readHandshake(bool* more);
  TCChunkStream* findOrCreateStream(uint32_t chunkStreamId);
  bool startMessage();
  bool growMessage(TCMessage* message, uint32_t needed);
  uint64_t partialBytes() const;
  void handleControl(const TCMessage& message);
  void report(TCChunkEvent event, const uint8_t* data, uint32_t size, uint32_t extra);

  ReadFunction m_read;
  void* m_readContext;
  EventFunction m_event;
  void* m_eventContext;

  std::vector<TCChunkStream*> m_streams;
  TCChunkStream* m_current = nullptr;
  State m_state = kBasicHeader;
  uint8_t m_basicHeader[3] = {};
  uint32_t m_basicLength = 1;
  uint32_t m_headerLength = 0;
  uint32_t m_pieceLength = 0;
  uint32_t m_piecePosition = 0;
  uint32_t m_chunkSize = 128;

  bool m_versionRead = false;
  uint32_t m_handshakeStart = 0;
  uint32_t m_handshakeRemaining = 2 * kHandshakeSize;
  std::vector<uint8_t> m_handshake = std::vector<uint8_t>(kHandshakeSize);

  uint32_t m_windowAcknowledgementSize = 250000;
  uint32_t m_receivedAtLastAcknowledgement = 0;
  uint32_t m_totalReceived = 0;
  bool m_acknowledgementsEnabled = true;
  bool m_error = false;
};

}  // namespace rtmpclient
