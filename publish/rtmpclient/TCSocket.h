#pragma once
// A blocking TCP socket to the server. Sends never raise SIGPIPE.
#include <atomic>
#include <cstdint>

namespace rtmpclient {

// Whether the host has IPv6 (read once).
bool IsIPv6Enabled();

class TCSocket {
 public:
  static constexpr int kSendBufferSize = 262144;
  static constexpr int kSendTimeoutSeconds = 60;

  TCSocket() = default;
  ~TCSocket() { close(); }
  TCSocket(const TCSocket&) = delete;
  TCSocket& operator=(const TCSocket&) = delete;

  // host empty or "localhost": ::1 (when IPv6 is enabled), then 127.0.0.1.
  bool connect(const char* host, int port);
  // The bytes sent, or -1.
  int send(const uint8_t* bytes, int length);
  // The bytes received, 0 when the peer closed, or -1.
  int receive(uint8_t* buffer, int length);
  bool setSendBufferSize(int size);
  // SO_SNDBUF as the system reports it; 0 when closed.
  int sendBufferSize() const;
  // Ends both directions, so that a thread blocked on the socket returns; the handle stays
  // until close, so that it cannot be reused under that thread.
  void shutdown();
  void close();
  bool isOpen() const { return m_fd >= 0; }

 private:
  bool connectTo(int family, const void* address, unsigned length);

  // Atomic: Close shuts it down from another thread than the one that opens it.
  std::atomic<int> m_fd{-1};
};

}  // namespace rtmpclient
