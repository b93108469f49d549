/*
 * Runs a chunk writer and a chunk reader over one loopback TCP socket, on the caller's thread.
 * pump() does the regular traffic: the writer's bytes leave through sink(), received bytes collect
 * in m_input, source() feeds them to the reader, and finished messages land in m_inbox. waitFor()
 * and flush() repeat pump() until their condition holds or time runs out, so nothing moves between
 * calls. Reader events reach onEvent(), which hands most of them to the writer, and the answers
 * leave with a later pump(). Once m_closed is set it stays set, and pump() no longer touches the
 * socket.
 */
#include "publish/rtmpclient/tests/SocketSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "publish/rtmpclient/AmfReadFunctions.h"

namespace rtmpclient {

SocketSession::SocketSession() {
  writer.AddChannel(commands.stream(), 10, 2);
  writer.AddChannel(media.stream(), 10, 0);
}

SocketSession::~SocketSession() {
  close();
  // The channels are the test's; the writer must not pick them any more.
  writer.RemoveChannel(commands.stream());
  writer.RemoveChannel(media.stream());
  commands.handOver();
  media.handOver();
}

// When connect fails, m_fd keeps the socket, and close() or the destructor releases it.
bool SocketSession::open(int port) {
  m_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  // Switched after the connect, so that connect() still waits for its result while later send()
  // and recv() calls return EAGAIN instead of stalling pump().
  fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  return true;
}

void SocketSession::close() {
  if (m_fd < 0) return;
  // A close with unread bytes from the server resets the connection, and the server then drops
  // what it had not read yet: end the sending side, read until the server closes, then close.
  shutdown(m_fd, SHUT_WR);
  // Bounds the wait for a server that never closes its side.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  uint8_t discard[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{m_fd, POLLIN, 0};
    if (poll(&readable, 1, 100) < 0 && errno != EINTR) break;
    const ssize_t n = recv(m_fd, discard, sizeof discard, 0);
    // 0 is the server's end of stream. After a poll that timed out, recv fails with EAGAIN and the
    // loop goes on.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
  }
  ::close(m_fd);
  m_fd = -1;
}

uint32_t SocketSession::sink(void* context, const uint8_t* bytes, uint32_t count) {
  auto* self = static_cast<SocketSession*>(context);
  if (self->m_fd < 0 || self->m_closed) return 0;
  // MSG_NOSIGNAL turns a write to a closed connection into an error; a SIGPIPE would end the test
  // process.
  const ssize_t n = send(self->m_fd, bytes, count, MSG_NOSIGNAL);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) self->m_closed = true;
    return 0;
  }
  return uint32_t(n);
}

// Hands over up to count bytes, oldest first. With 5 bytes queued and a count of 3 it returns 3
// and sets more to true.
uint32_t SocketSession::source(void* context, uint8_t* destination, uint32_t count, bool* more) {
  auto* self = static_cast<SocketSession*>(context);
  uint32_t n = 0;
  while (n < count && !self->m_input.empty()) {
    destination[n++] = self->m_input.front();
    self->m_input.pop_front();
  }
  *more = !self->m_input.empty();
  return n;
}

void SocketSession::onEvent(void* context, TCChunkEvent event, const uint8_t* data, uint32_t size, uint32_t extra) {
  auto* self = static_cast<SocketSession*>(context);
  switch (event) {
    case TCChunkEvent::kUserControl:
      // Ping Request: answer with a Ping Response carrying its time.
      if (size >= 6 && data[0] == 0 && data[1] == 6) {
        const uint8_t pong[6] = {0, 7, data[2], data[3], data[4], data[5]};
        self->writer.QueueUserControlBytes(pong, 6);
      }
      // User control ends here, so the writer's OnEvent() does not see it.
      return;
    case TCChunkEvent::kAcknowledgementReceived:
      ++self->acknowledgementsReceived;
      break;
    case TCChunkEvent::kAcknowledgementToSend:
      ++self->acknowledgementsSent;
      break;
    case TCChunkEvent::kWindowAcknowledgementSize:
      self->windowAcknowledgementSize = extra;
      break;
    case TCChunkEvent::kPeerBandwidth:
      self->peerBandwidth = extra;
      break;
    case TCChunkEvent::kS2Received:
      self->s2Received = true;
      break;
    default:
      break;
  }
  // The writer answers false when the session cannot go on, for example for server version 2.
  if (!self->writer.OnEvent(event, data, size, extra)) self->m_closed = true;
}

void SocketSession::pump(int waitMs) {
  for (;;) {
    bool wrote = false;
    std::unique_ptr<TCMessage> done(writer.Produce(&wrote));
    if (!wrote) break;
  }
  if (m_fd < 0 || m_closed) return;
  pollfd p{m_fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) > 0) {
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        m_input.insert(m_input.end(), buffer, buffer + n);
        continue;
      }
      // Bytes read before the end are still parsed below, so a last message sent just before the
      // close reaches m_inbox.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m_closed = true;
      break;
    }
  }
  bool more = false;
  while (TCMessage* message = reader.Next(&more)) m_inbox.emplace_back(message);
  reader.CheckAcknowledgement(1);
}

// Searches the inbox before checking state or time, so a message that came with the final pump is
// still found. Messages that fail the test stay queued, in order, for later calls.
std::unique_ptr<TCMessage> SocketSession::waitFor(const std::function<bool(const TCMessage&)>& test, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (auto it = m_inbox.begin(); it != m_inbox.end(); ++it) {
      if (!test(**it)) continue;
      std::unique_ptr<TCMessage> found = std::move(*it);
      m_inbox.erase(it);
      return found;
    }
    if (m_closed || reader.error() || std::chrono::steady_clock::now() >= end) return nullptr;
    pump(10);
  }
}

bool SocketSession::flush(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (commands.pending() + media.pending() > 0) {
    if (m_closed || std::chrono::steady_clock::now() >= end) return false;
    pump(1);
  }
  pump(0);
  return true;
}

std::unique_ptr<TCMessage> SocketSession::waitForCommand(const std::string& name, int timeoutMs) {
  return waitFor(
      [&name](const TCMessage& m) { return (m.type() == 20 || m.type() == 18) && ReadAnswer(m).name == name; },
      timeoutMs);
}

void SocketSession::sendCommand(AmfCommand& command, uint32_t streamId) {
  commands.push(command.buildCommand(), streamId, 0);
}

void SocketSession::sendMedia(TCMessage* message, uint32_t streamId, uint32_t timestamp) {
  media.push(message, streamId, timestamp);
}

// Fields the message lacks keep their defaults. A type 18 message has no transaction id, so
// reading stops after its name.
CommandAnswer ReadAnswer(const TCMessage& message) {
  CommandAnswer answer;
  AmfBuffer buffer(message.data(), int32_t(message.length()));
  PyrelString text;
  if (readStringValue(buffer, text)) answer.name = text.c_str();
  if (message.type() == 18) return answer;
  readNumberValue(buffer, answer.transactionId);
  skipValue(buffer);  // the command object
  if (readNumberValue(buffer, answer.number)) return answer;
  // 3 is the AMF0 object marker; an answer with another kind of value here has no code to read.
  if (buffer.atEnd() || buffer.peekByte() != 3) return answer;
  buffer.readByte();
  while (!buffer.overrun() && !buffer.atEnd()) {
    char* name = buffer.readText(2);
    const std::string key = name;
    delete[] name;
    // AMF0 closes an object with an empty key followed by the marker 9.
    if (key.empty() && !buffer.atEnd() && buffer.peekByte() == 9) break;
    if (key == "code" && readStringValue(buffer, text)) {
      answer.code = text.c_str();
      continue;
    }
    if (skipValue(buffer) == 9) break;
  }
  return answer;
}

}  // namespace rtmpclient
