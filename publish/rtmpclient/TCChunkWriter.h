#pragma once
// The outgoing side of the chunk layer: C0, C1 and C2 of the plain handshake, then messages cut
// into chunks with header compression, protocol control, flow control by acknowledgements and
// weighted fair interleaving of the outgoing chunk streams. One re-entrant lock guards it all.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "publish/rtmpclient/TCChunkReader.h"
#include "publish/rtmpclient/TCChunkStream.h"
#include "publish/rtmpclient/TCMessage.h"

namespace rtmpclient {

class TCChunkWriter {
 public:
  // Takes up to count bytes and returns how many it accepted.
  using WriteFunction = uint32_t (*)(void* context, const uint8_t* bytes, uint32_t count);

  static constexpr int kHistorySize = 100;
  static constexpr uint32_t kControlWeight = 1000;

  TCChunkWriter(WriteFunction write, void* writeContext);
  ~TCChunkWriter();
  TCChunkWriter(const TCChunkWriter&) = delete;
  TCChunkWriter& operator=(const TCChunkWriter&) = delete;

  // Writes at most one handshake piece or one chunk. Returns a completed non-control message
  // (the caller owns it) or null; *wrote tells whether a byte went out or a message was taken.
  TCMessage* Produce(bool* wrote);

  // The stream's dequeue function and context are set before. Streams other than the control
  // stream get the lowest free chunk stream id from 3 up.
  void AddChannel(TCChunkStream* stream, uint32_t weight, int tag);
  // The stream goes to the writer, which destroys it at its next pick (after an Abort Message
  // when a message of it was half sent).
  void RemoveChannel(TCChunkStream* stream);

  // An event of the reader; false when the connection must close.
  bool OnEvent(TCChunkEvent event, const uint8_t* data, uint32_t size, uint32_t extra);
  void OnAcknowledgement(uint32_t sequence);
  void OnPeerBandwidth(int32_t window, int limitType);
  // A User Control message with these payload bytes (the Ping Response).
  void QueueUserControlBytes(const uint8_t* bytes, uint32_t count);
  void Clear();
  // Back to the start of a connection: handshake, chunk size, flow control and fresh headers on
  // every channel (a half-sent message goes again from its start). The channels stay.
  void Restart();

  // Bytes per second allowed upstream (W).
  uint32_t bandwidth();
  uint32_t totalSent();
  uint32_t chunkSize();
  bool established();

 private:
  enum WriteState { kBasicHeader = 2, kMessageHeader, kExtendedTimestamp, kPayload };

  static TCMessage* dequeueControl(void* context, int tag, uint32_t* streamId, uint32_t* timestamp);
  TCMessage* produceHandshake(bool* wrote);
  // Writes the rest of the current piece; true when it is complete.
  bool writePiece(const uint8_t* bytes, uint32_t length, bool* wrote);
  TCChunkStream* PickChannel(bool* tookNew);
  void purgeRemoved();
  void resetFairness();
  void prepareChunk(TCChunkStream& channel, bool startsMessage);
  TCMessage* finishPayload(TCChunkStream& channel);
  void OnControlSent(const TCMessage& message);
  void queueControl(TCMessage* message, bool listA);

  std::recursive_mutex m_lock;
  WriteFunction m_write;
  void* m_writeContext;

  std::vector<TCChunkStream*> m_channels;  // ascending chunk stream id
  TCChunkStream* m_controlStream;
  TCChunkStream* m_currentChannel = nullptr;
  uint8_t m_history[kHistorySize] = {};
  int m_historyIndex = 0;
  uint32_t m_totalWeight = 0;

  WriteState m_writeState = kBasicHeader;
  uint8_t m_basicHeader[3] = {};
  uint32_t m_basicLength = 0;
  uint32_t m_headerLength = 0;
  uint32_t m_payloadLength = 0;
  uint32_t m_piecePosition = 0;
  uint32_t m_chunkSize = 128;
  // A Set Chunk Size queued and not yet sent (0: none).
  uint32_t m_pendingChunkSize = 0;

  std::deque<TCMessage*> m_controlA;
  std::deque<TCMessage*> m_controlB;

  uint32_t m_bandwidth = 250000;
  uint32_t m_lastAcknowledged = 0;
  uint32_t m_totalSent = 0;
  uint32_t m_sentAtPreviousAcknowledgement = 0;
  uint32_t m_creditLimit = 250000;
  uint32_t m_previousAcknowledgementTime;
  bool m_acknowledgementPending = false;
  bool m_lastLimitWasHard = true;

  int m_handshakeState = 1;
  std::vector<uint8_t> m_c0c1;
  std::vector<uint8_t> m_c2;
};

}  // namespace rtmpclient
