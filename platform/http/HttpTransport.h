#pragma once
// One connection an HTTP request travels on: a TCP socket, optionally through a proxy, with TLS
// on top for "https". TLS checks the server's certificate against the system's trust store (or
// the file SSL_CERT_FILE names) and its host name; there is no way to accept a bad certificate.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platformhttp {

class HttpProxy;

class HttpTransport {
 public:
  HttpTransport();
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // Connects to host:port (through the proxy when one applies); false with error() on failure.
  bool Connect(const std::string& host, int port, bool secure, const HttpProxy& proxy);
  bool SendAll(const void* data, size_t size);
  // Blocks until bytes arrive: their count, 0 when the peer closed, -1 on failure.
  long Receive(uint8_t* buffer, size_t size);
  // Bytes can be received without blocking.
  bool Readable();
  // Unblocks a Receive on another thread; the transport is unusable afterwards.
  void Shutdown();

  // The request line names the whole URL (a plain request through a proxy).
  bool viaPlainProxy() const { return m_viaPlainProxy; }
  const std::string& error() const { return m_error; }

 private:
  bool connectSocket(const std::string& host, int port);
  bool tunnelThroughProxy(const std::string& host, int port);
  bool startTls(const std::string& host);

  int m_fd = -1;
  struct Tls;
  std::unique_ptr<Tls> m_tls;
  bool m_viaPlainProxy = false;
  std::string m_error;
};

}  // namespace platformhttp
