/*
 * Turns a byte stream into numbered HTTP POSTs and reads the server's bytes from their responses.
 * Open fetches the session id that later paths carry; Send and Idle both go through Request, which
 * queues a response that Receive drains in order, one at a time. A receive side with nothing to
 * read asks the owner for a poll, and the owner's send thread then calls Idle. Where m_requestLock
 * and m_listLock are both held, m_requestLock is taken first, an order to keep.
 */
#include "publish/rtmpclient/TCHttpTunnel.h"

#include "platform/win32/Thread.h"
#include "publish/rtmpclient/MillisecondClock.h"
#include "publish/rtmpclient/TextFunctions.h"

namespace rtmpclient {
namespace {

const uint8_t kZero[1] = {0};

// Unsigned subtraction survives a clock wrap: now 5 and then 0xFFFFFFFB give 10.
uint32_t since(uint32_t now, uint32_t then) { return (now - then) & 0x7FFFFFFF; }

}  // namespace

int TCHttpTunnel::TakeSessionIdByte(std::string& id, uint8_t byte) {
  if (byte == '\n') return id.empty() ? -1 : 1;
  // Checked after the newline, so an id of exactly 32 characters can still be ended.
  if (id.size() == kSessionIdLength) return -1;
  id.push_back(char(byte));
  return 0;
}

bool TCHttpTunnel::Open(const std::string& host, int port, bool secure) {
  Close();
  auto request = std::make_shared<TCHttpRequest>();
  {
    std::lock_guard<std::mutex> hold(m_openLock);
    // Published so that Close on another thread can abort the blocking open.
    m_pendingOpen = request;
  }
  std::string id;
  bool ok = request->Open(host, "/open/1", port, kZero, 1, secure);
  while (ok) {
    uint8_t byte;
    const int step = request->Read(&byte, 1) == 1 ? TakeSessionIdByte(id, byte) : -1;
    if (step != 0) {
      ok = step == 1;
      break;
    }
    Sleep(20);
  }
  {
    std::lock_guard<std::mutex> hold(m_openLock);
    m_pendingOpen.reset();
  }
  request->Close();
  std::lock_guard<std::mutex> hold(m_requestLock);
  if (!ok) {
    m_sessionId.clear();
    m_open = false;
    return false;
  }
  m_host = host;
  m_port = port;
  m_secure = secure;
  m_sessionId = id;
  m_sequence = 0;
  m_responseBegan = MillisecondClock();
  m_pollInterval = kFirstPollInterval;
  m_open = true;
  return true;
}

size_t TCHttpTunnel::pendingResponses() {
  std::lock_guard<std::mutex> hold(m_listLock);
  return m_responses.size();
}

// The wait below happens without m_requestLock, so a throttled sender does not keep the closing
// thread from its "/close". The sequence number advances even when the POST fails.
int TCHttpTunnel::Request(const char* command, const uint8_t* body, int length) {
  // At most two requests in flight: the receive side catches up first.
  while (pendingResponses() > 1 && m_open) Sleep(20);
  std::lock_guard<std::mutex> hold(m_requestLock);
  if (m_sessionId.empty()) return -1;
  const std::string path = std::string(command) + "/" + m_sessionId + "/" + IntToText(m_sequence++, 10);
  auto response = std::make_shared<Response>();
  int result = -1;
  if (response->request.Open(m_host, path, m_port, body, uint32_t(length), m_secure)) {
    std::lock_guard<std::mutex> list(m_listLock);
    m_responses.push_back(response);
    result = length;
  }
  if (std::string(command) == "/close") {
    m_sessionId.clear();
    m_open = false;
  }
  return result;
}

int TCHttpTunnel::Send(const uint8_t* bytes, int length) { return Request("/send", bytes, length); }

// The count leaves out m_current, so an idle request can go out while that response is still being
// read.
int TCHttpTunnel::Idle() { return pendingResponses() == 0 ? Request("/idle", kZero, 1) : 0; }

int TCHttpTunnel::Receive(uint8_t* buffer, int n) {
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(m_cancelLock);
      if (m_cancel) {
        m_cancel = false;
        return -1;
      }
    }
    std::shared_ptr<Response> current;
    {
      std::lock_guard<std::mutex> hold(m_listLock);
      if (m_current == nullptr && !m_responses.empty()) {
        m_current = m_responses.front();
        m_responses.pop_front();
      }
      // A shared copy keeps the response alive if dropResponses resets m_current during the read.
      current = m_current;
    }
    if (current != nullptr) {
      if (current->firstByteUnread) {
        uint8_t first;
        if (current->request.Read(&first, 1) != 1 || first % 2 == 0) return -1;
        current->firstByteUnread = false;
        // A first byte of 9 gives 4 x 32 = 128 ms; 1 gives 0, a poll as soon as no response is
        // left.
        m_pollInterval = uint32_t(first / 2) * 32;
        m_responseBegan = MillisecondClock();
      }
      const int got = current->request.Read(buffer, n);
      if (got > 0) return got;
      {
        std::lock_guard<std::mutex> hold(m_listLock);
        if (m_current == current) m_current.reset();
      }
      current->request.Close();
      Sleep(20);
    } else {
      if (since(MillisecondClock(), m_responseBegan) >= m_pollInterval) m_owner.RequestIdlePoll();
      Sleep(20);
    }
    if (!m_open) return -1;
  }
}

void TCHttpTunnel::Cancel() {
  std::lock_guard<std::mutex> hold(m_cancelLock);
  // The flag stays up until a Receive takes it, and is looked at between reads, not during one.
  m_cancel = true;
}

void TCHttpTunnel::dropResponses() {
  std::lock_guard<std::mutex> hold(m_listLock);
  // A receive still reading one of them returns at once.
  for (auto& response : m_responses) response->request.Abort();
  if (m_current != nullptr) m_current->request.Abort();
  m_responses.clear();
  m_current.reset();
}

void TCHttpTunnel::Close() {
  if (m_open) {
    // Dropping first empties the list, so Request does not wait on it, and unblocks a reader; the
    // second drop below removes the answer to "/close".
    dropResponses();
    m_owner.Wake();
    Request("/close", kZero, 1);
  } else {
    std::lock_guard<std::mutex> hold(m_openLock);
    if (m_pendingOpen != nullptr) m_pendingOpen->Abort();
  }
  std::lock_guard<std::mutex> hold(m_requestLock);
  m_host.clear();
  m_port = 0;
  m_secure = false;
  m_sequence = 0;
  m_sessionId.clear();
  m_open = false;
  dropResponses();
}

}  // namespace rtmpclient
