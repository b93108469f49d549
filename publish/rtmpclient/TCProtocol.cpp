/*
 * Runs one connection on two threads. Connect starts the send thread, which opens the transport,
 * starts the receive thread and then loops: the writer fills m_sendBuffer through writeSend and
 * Flush sends it, as fast as the bandwidth budget allows. The receive thread fills
 * m_receiveBuffer, and ParseReceived has the reader pull from it through readReceived and hands
 * messages to the owner. m_stopped ends both loops, and m_wake must be set after whatever the send
 * loop should notice, since it may sleep without a time limit.
 */
#include "publish/rtmpclient/TCProtocol.h"

#include <algorithm>
#include <utility>
#include <cstdio>

#include "platform/win32/Thread.h"
#include "publish/rtmpclient/MillisecondClock.h"
#include "publish/rtmpclient/RtmpLog.h"
#include "publish/rtmpclient/TextFunctions.h"

namespace rtmpclient {

namespace {

constexpr uint8_t kSharedObject = 19;
constexpr uint8_t kCommand = 20;

uint32_t since(uint32_t now, uint32_t then) { return (now - then) & 0x7FFFFFFF; }

}  // namespace

TCProtocol::TCProtocol(TCProtocolOwner& owner)
    : m_owner(owner), m_reader(&readReceived, this, &onChunkEvent, this), m_writer(&writeSend, this) {}

TCProtocol::~TCProtocol() {
  Close(false);
  m_sendThread.stopWait(2000);
  m_receiveThread.stopWait(2000);
}

bool TCProtocol::stopped() {
  std::lock_guard<std::mutex> lock(m_stopLock);
  return m_stopped;
}

void TCProtocol::setStopped() {
  std::lock_guard<std::mutex> lock(m_stopLock);
  m_stopped = true;
}

int TCProtocol::KindOfUrl(const char* url) {
  if (skipPrefixNoCase(url, "rtmpt:")) return kHttpTunnel;
  // Secure means the HTTP tunnel over TLS, not TLS on a plain socket; any other scheme gives TCP.
  if (skipPrefixNoCase(url, "rtmps:")) return kHttpTunnelSecure;
  return kTcp;
}

int TCProtocol::Connect(const char* host, int port, int kind) {
  // The threads of an earlier connection end before this one reuses the reader and writer.
  if (!IsStopped(true)) {
    Close(false);
    // Waits at most 100 x 20 ms, about two seconds.
    for (int i = 0; i < 100 && !IsStopped(true); ++i) Sleep(20);
  }
  {
    std::lock_guard<std::mutex> lock(m_stopLock);
    // Must precede the thread's start: OpenTransport gives up at once while stopped.
    m_stopped = false;
  }
  m_host = host ? host : "";
  m_port = port;
  m_kind = kind;
  // A connection again after a close starts from the handshake.
  m_reader.Restart();
  m_writer.Restart();
  m_fill = 0;
  m_sendThread.start(&TCProtocol::sendThreadMain, this);
  m_wake.set();
  return 1;
}

// Tells both threads to end but does not join them; IsStopped shows when they have. In tunnel mode
// an active receive thread is cancelled first, and with wait the send loop keeps running until it
// has gone. On TCP the socket shutdown is what ends a blocked receive. The final wake gets the
// send loop out of its sleep.
void TCProtocol::Close(bool wait) {
  if (!m_receiveThread.active()) setStopped();
  if (m_tunnelMode) {
    m_tunnel.Cancel();
    while (wait && m_receiveThread.active()) Sleep(20);
    setStopped();
    m_tunnel.Close();
  } else {
    setStopped();
    m_socket.shutdown();
  }
  m_wake.set();
}

void TCProtocol::RequestIdlePoll() {
  {
    std::lock_guard<std::mutex> lock(m_idleLock);
    // A flag, not a count: several polls asked for before the send loop's next pass make one
    // request.
    m_idleRequested = true;
  }
  m_wake.set();
}

bool TCProtocol::IsStopped(bool both) {
  if (m_sendThread.active()) return false;
  return !both || !m_receiveThread.active();
}

int32_t TCProtocol::GetAverageUpstreamRate() {
  std::lock_guard<std::mutex> lock(m_rateLock);
  int64_t sum = 0;
  int count = 0;
  for (int i = 0; i < 10; ++i) {
    // Unused slots are skipped, so after samples of 1000 and 3000 the mean is 2000, not 400.
    if (!m_rateValid[i]) continue;
    sum += m_rates[i];
    ++count;
  }
  return count ? int32_t(sum / count) : 0;
}

int32_t TCProtocol::GetSendBufferSize() { return m_bufferSize; }

void TCProtocol::SuspendReceive(bool suspended) {
  // The receive thread holds this lock while it parses, so the call waits for a running delivery
  // and must not come from a callback made by one.
  std::lock_guard<std::mutex> lock(m_receiveLock);
  m_receiveSuspended = suspended;
}

void TCProtocol::RequestBufferSize(bool socketBuffer, int32_t size) {
  std::lock_guard<std::mutex> lock(m_changeLock);
  // There is one slot: a second request before the send loop looks replaces the first.
  m_changePending = true;
  m_changeSocket = socketBuffer;
  m_changeSize = size;
}

void TCProtocol::sendThreadMain(void* argument) {
  auto* self = static_cast<TCProtocol*>(argument);
  const int defaultPort = self->m_kind == kHttpTunnel ? 80 : self->m_kind == kHttpTunnelSecure ? 443 : 1935;
  const int port = self->m_port == kDefaultPort ? defaultPort : self->m_port;
  bool open = self->OpenTransport(self->m_host, port, self->m_kind);
  // "rtmp:" without a port falls back to TCP on 443 and 80, then to the tunnel on 80.
  if (!open && self->m_kind == kTcp && self->m_port == kDefaultPort) {
    for (const auto& [fallback, kind] : {std::pair{443, kTcp}, {80, kTcp}, {80, kHttpTunnel}}) {
      if ((open = self->OpenTransport(self->m_host, fallback, kind))) break;
    }
  }
  if (!open) {
    self->setStopped();
    char details[300];
    std::snprintf(details, sizeof details, "host:%s port:%d", self->m_host.c_str(), port);
    self->m_owner.onStatus("NetConnection.Connect.Failed", "error", "Connection failed", details);
    self->m_writer.Clear();
    return;
  }
  self->m_receiveThread.start(&TCProtocol::receiveThreadMain, self);
  self->sendLoop();
  self->m_writer.Clear();
}

bool TCProtocol::OpenTransport(const std::string& host, int port, int kind) {
  if (stopped()) return false;
  if (kind == kTcp) {
    m_sendLimit = 4096;
    m_bufferSize = 4096;
    m_tunnelMode = false;
    return m_socket.connect(host.c_str(), port);
  }
  if (kind != kHttpTunnel && kind != kHttpTunnelSecure) return false;
  m_sendBuffer.resize(8192);
  m_sendLimit = 8192;
  m_bufferSize = 8192;
  // Set before Open blocks, so that a Close meanwhile goes to the tunnel and aborts the pending
  // request.
  m_tunnelMode = true;
  return m_tunnel.Open(host, port, kind == kHttpTunnelSecure);
}

int TCProtocol::Receive(uint8_t* buffer, int length) {
  if (m_tunnelMode) return m_tunnel.Receive(buffer, length);
  const int n = m_socket.receive(buffer, length);
  return n == 0 ? -1 : n;
}

uint32_t TCProtocol::writeSend(void* argument, const uint8_t* bytes, uint32_t count) {
  auto* self = static_cast<TCProtocol*>(argument);
  // Takes what fits and reports it: with limit 4096 and 4000 filled, 96 of 200 bytes.
  const uint32_t n = std::min(count, self->m_sendLimit - self->m_fill);
  std::copy_n(bytes, n, self->m_sendBuffer.begin() + self->m_fill);
  self->m_fill += n;
  return n;
}

bool TCProtocol::Flush() {
  for (uint32_t sent = 0; sent < m_fill;) {
    const int n = m_tunnelMode ? m_tunnel.Send(m_sendBuffer.data() + sent, int(m_fill - sent))
                               : m_socket.send(m_sendBuffer.data() + sent, int(m_fill - sent));
    if (n < 0) {
      setStopped();
      // A failed tunnel request ends the tunnel's receive too, so the loss is reported.
      if (m_tunnelMode) m_tunnel.Cancel();
      m_fill = 0;
      return false;
    }
    sent += uint32_t(n);
  }
  m_fill = 0;
  return true;
}

// Paces the output by a byte budget earned since the last flush: at 1000000 bytes per second, 20
// ms earn 20000. After more than 50 ms carry is set to 50 ms worth, here 50000, and what is left
// of it is a floor for the budget, so passes in quick succession can still send. Without a flush
// m_lastFlushTime stays put and the budget keeps growing.
void TCProtocol::sendLoop() {
  int64_t carry = 0;
  while (!stopped()) {
    const uint32_t now = MillisecondClock();
    const uint32_t elapsed = since(now, m_lastFlushTime);
    const int64_t bandwidth = m_writer.bandwidth();
    int64_t budget = bandwidth * elapsed / 1000;
    if (elapsed > 50) carry = bandwidth / 20;
    budget = std::max(budget, carry);
    if (budget > 64) {
      while (m_fill < m_sendLimit) {
        bool wrote = false;
        delete m_writer.Produce(&wrote);
        if (!wrote || m_fill > budget) break;
      }
    }
    if (m_tunnelMode) {
      bool idle;
      {
        std::lock_guard<std::mutex> lock(m_idleLock);
        idle = m_idleRequested;
        m_idleRequested = false;
      }
      if (idle && m_tunnel.Idle() < 0) {
        setStopped();
        m_tunnel.Cancel();
      }
    }
    if (m_fill > 0) {
      const uint32_t fill = m_fill;
      carry -= fill;
      budget -= fill;
      // From carry 50000 and budget 100000, a flush of 8192 leaves 41808 and 91808, so the loop
      // goes round without waiting.
      if (carry <= 0) carry = budget;
      m_lastFlushTime = now;
      Flush();
      applyBufferSizeChange();
      takeRateSample(MillisecondClock(), fill);
      if (budget <= 0) m_wake.wait(50);
    } else {
      applyBufferSizeChange();
      // A budget above 64 means the writer had nothing, so sleep until woken; otherwise wait for
      // the budget to grow.
      m_wake.wait(budget > 64 ? TCEvent::kInfinite : 50);
    }
  }
}

void TCProtocol::takeRateSample(uint32_t now, uint32_t bytes) {
  m_bytesSinceSample += bytes;
  const uint32_t elapsed = since(now, m_lastSampleTime);
  if (elapsed < 1000) return;
  std::lock_guard<std::mutex> lock(m_rateLock);
  // 150000 bytes in 1500 ms give 100000 per second; the product needs 64 bits, as 32 overflow
  // above about 4.29 million bytes.
  m_rates[m_rateIndex] = int32_t(uint64_t(m_bytesSinceSample) * 1000 / elapsed);
  m_rateValid[m_rateIndex] = true;
  m_rateIndex = (m_rateIndex + 1) % 10;
  m_bytesSinceSample = 0;
  m_lastSampleTime = now;
}

void TCProtocol::applyBufferSizeChange() {
  bool socketBuffer;
  int32_t size;
  {
    std::lock_guard<std::mutex> lock(m_changeLock);
    if (!m_changePending) return;
    m_changePending = false;
    socketBuffer = m_changeSocket;
    size = m_changeSize;
  }
  if (size > kMaxBufferSize || size < kMinBufferSize) {
    std::printf("Buffer Size not within the specified limits.\n");
    return;
  }
  if (socketBuffer) {
    m_socket.setSendBufferSize(size);
    return;
  }
  // The send buffer is empty here: the loop has just flushed it.
  m_sendBuffer.assign(size_t(size), 0);
  m_sendLimit = uint32_t(size);
  m_bufferSize = size;
}

void TCProtocol::receiveThreadMain(void* argument) {
  auto* self = static_cast<TCProtocol*>(argument);
  for (;;) {
    const int n = self->Receive(self->m_receiveBuffer.data(), int(self->m_receiveBuffer.size()));
    if (n < 0) break;
    std::lock_guard<std::mutex> lock(self->m_receiveLock);
    if (self->m_receiveSuspended) break;
    GetRtmpLog()->Printf("Msg Received len=%u\n", unsigned(n));
    self->m_received = uint32_t(n);
    self->m_readPosition = 0;
    self->ParseReceived();
    if (self->stopped() || self->m_reader.error()) break;
  }
  // Called whatever ended the loop, and before m_stopped is set here; the wake after it lets the
  // send loop see the stop.
  self->m_owner.onReceiveEnded();
  {
    std::lock_guard<std::mutex> lock(self->m_stopLock);
    self->m_stopped = true;
  }
  self->m_wake.set();
  self->m_reader.Clear();
}

uint32_t TCProtocol::readReceived(void* argument, uint8_t* destination, uint32_t count, bool* more) {
  auto* self = static_cast<TCProtocol*>(argument);
  const uint32_t n = std::min(count, self->m_received - self->m_readPosition);
  std::copy_n(self->m_receiveBuffer.begin() + self->m_readPosition, n, destination);
  self->m_readPosition += n;
  *more = self->m_readPosition < self->m_received;
  return n;
}

// Works through the messages completed by one received block. On stream 0, types other than 19 and
// 20 are dropped. Each message is deleted after its callback, so the owner must copy what it
// keeps.
void TCProtocol::ParseReceived() {
  while (!m_reader.error()) {
    bool more = false;
    TCMessage* message = m_reader.Next(&more);
    if (message) {
      if (message->streamId() != 0) {
        m_owner.onStreamMessage(message->streamId(), message->timestamp(), message->type(), message->data(),
                                message->length());
      } else if (message->type() == kCommand) {
        m_owner.onCommand(*message);
      } else if (message->type() == kSharedObject) {
        m_owner.onSharedObject(*message);
      }
      delete message;
    }
    if (!message || !more) break;
  }
  m_reader.CheckAcknowledgement(1);
}

// Runs on the receive thread, within the reader's parsing. A false from the writer closes the
// connection without wait, as a tunnel Close with wait would have this thread wait for its own
// end.
void TCProtocol::onChunkEvent(void* argument, TCChunkEvent event, const uint8_t* data, uint32_t size, uint32_t extra) {
  auto* self = static_cast<TCProtocol*>(argument);
  if (event == TCChunkEvent::kUserControl) {
    self->handleUserControl(data, size);
    return;
  }
  if (self->m_writer.OnEvent(event, data, size, extra))
    self->m_wake.set();
  else
    self->Close(false);
}

void TCProtocol::handleUserControl(const uint8_t* data, uint32_t size) {
  if (size < 2) return;
  const uint16_t type = uint16_t(data[0] << 8 | data[1]);
  const uint32_t value =
      size >= 6 ? uint32_t(data[2]) << 24 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 8 | data[5] : 0;
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 4:
      m_owner.onUserControl(type, value);
      break;
    case 6:
      // Echoes the 4 bytes: 00 06 00 00 10 00 is answered by 00 07 00 00 10 00. A shorter request
      // is ignored, as these bytes would lie past its end.
      if (size >= 6) {
        // Ping Response: event 7 with the request's time.
        const uint8_t pong[6] = {0, 7, data[2], data[3], data[4], data[5]};
        m_writer.QueueUserControlBytes(pong, 6);
        m_wake.set();
      }
      break;
    default:
      break;
  }
}

}  // namespace rtmpclient
