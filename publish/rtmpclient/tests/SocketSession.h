#pragma once
// The chunk reader and writer driven over a plain loopback socket by the test itself: what a
// peer test needs to speak to a real server before the client's own connection exists.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "publish/rtmpclient/AmfCommand.h"
#include "publish/rtmpclient/TCChunkReader.h"
#include "publish/rtmpclient/TCChunkWriter.h"
#include "publish/rtmpclient/tests/ChunkLoop.h"

namespace rtmpclient {

class SocketSession {
 public:
  SocketSession();
  ~SocketSession();

  bool open(int port);
  void close();
  // Sends what the writer has and reads what came, waiting up to waitMs for the socket.
  void pump(int waitMs);
  // Pumps until a received message satisfies the test (and returns it) or the time is up.
  std::unique_ptr<TCMessage> waitFor(const std::function<bool(const TCMessage&)>& test, int timeoutMs);
  // Pumps until every queued message has gone out.
  bool flush(int timeoutMs);
  // The next command message of that name.
  std::unique_ptr<TCMessage> waitForCommand(const std::string& name, int timeoutMs);

  void sendCommand(AmfCommand& command, uint32_t streamId);
  void sendMedia(TCMessage* message, uint32_t streamId, uint32_t timestamp);

  bool closedByPeer() const { return m_closed; }

  TCChunkWriter writer{&sink, this};
  TCChunkReader reader{&source, this, &onEvent, this};
  TestChannel commands;
  TestChannel media;
  int acknowledgementsReceived = 0;
  int acknowledgementsSent = 0;
  uint32_t windowAcknowledgementSize = 0;
  uint32_t peerBandwidth = 0;
  bool s2Received = false;

 private:
  static uint32_t sink(void* context, const uint8_t* bytes, uint32_t count);
  static uint32_t source(void* context, uint8_t* destination, uint32_t count, bool* more);
  static void onEvent(void* context, TCChunkEvent event, const uint8_t* data, uint32_t size, uint32_t extra);

  int m_fd = -1;
  bool m_closed = false;
  std::deque<uint8_t> m_input;
  std::deque<std::unique_ptr<TCMessage>> m_inbox;
};

// The positional reading of an answer: command name, transaction id, then the first property
// object's "code" (or the number that follows the command object, for createStream).
struct CommandAnswer {
  std::string name;
  uint32_t transactionId = 0;
  std::string code;
  uint32_t number = 0;
};
CommandAnswer ReadAnswer(const TCMessage& message);

}  // namespace rtmpclient
