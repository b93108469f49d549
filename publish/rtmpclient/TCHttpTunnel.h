#pragma once
// RTMP carried in HTTP POSTs: "/open/1" gives a session id, then "/send", "/idle" and "/close"
// with the id and a sequence number. Every response begins with a byte that sets the poll
// interval (odd, (byte / 2) x 32 ms; an even byte ends the tunnel) and carries the server's
// bytes after it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "publish/rtmpclient/TCHttpRequest.h"
#include "publish/rtmpclient/TCTunnelOwner.h"

namespace rtmpclient {

class TCHttpTunnel {
 public:
  static constexpr size_t kSessionIdLength = 32;
  // Until the first response sets it: the handshake's "/send" goes before any "/idle".
  static constexpr uint32_t kFirstPollInterval = 500;

  explicit TCHttpTunnel(TCTunnelOwner& owner) : m_owner(owner) {}
  ~TCHttpTunnel() { Close(); }
  TCHttpTunnel(const TCHttpTunnel&) = delete;
  TCHttpTunnel& operator=(const TCHttpTunnel&) = delete;

  bool Open(const std::string& host, int port, bool secure);
  // One byte of the "/open/1" answer: 1 when it ended a non-empty id, 0 when more may follow,
  // -1 when the answer is no id (an empty one, or more than 32 characters).
  static int TakeSessionIdByte(std::string& id, uint8_t byte);
  // The bytes' length, or -1 when the request failed.
  int Send(const uint8_t* bytes, int length);
  // "/idle" when no response is pending; -1 when that request failed.
  int Idle();
  // Server bytes into buffer (receive thread): their count, or -1 when the tunnel failed, was
  // cancelled or closed.
  int Receive(uint8_t* buffer, int n);
  // Makes a Receive return -1.
  void Cancel();
  void Close();

  bool isOpen() const { return m_open.load(); }
  uint32_t pollInterval() const { return m_pollInterval.load(); }

 private:
  struct Response {
    TCHttpRequest request;
    bool firstByteUnread = true;
  };

  int Request(const char* command, const uint8_t* body, int length);
  void dropResponses();
  size_t pendingResponses();

  TCTunnelOwner& m_owner;
  std::mutex m_requestLock;  // serialises requests of the send thread and the closing thread
  std::string m_host;
  int m_port = 0;
  bool m_secure = false;
  uint32_t m_sequence = 0;
  std::string m_sessionId;
  std::atomic<bool> m_open{false};

  std::mutex m_cancelLock;
  bool m_cancel = false;

  std::mutex m_listLock;  // the response list and the current response
  std::deque<std::shared_ptr<Response>> m_responses;
  std::shared_ptr<Response> m_current;

  std::atomic<uint32_t> m_pollInterval{0};
  uint32_t m_responseBegan = 0;

  std::mutex m_openLock;
  std::shared_ptr<TCHttpRequest> m_pendingOpen;
};

}  // namespace rtmpclient
