/*
 * Opens a TCP connection, to the server or to a proxy, then moves bytes over it with or without
 * TLS. Connect runs the stages in a fixed order: proxy choice, socket, CONNECT for a proxied
 * secure request, TLS handshake. SendAll and Receive pick their path by whether m_tls is set, so
 * the CONNECT exchange travels in plain text simply because startTls has not run yet. Failing
 * stages leave their reason in m_error.
 */
#include "platform/http/HttpTransport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/http/HttpProxy.h"
#include "platform/http/HttpResponseReader.h"

namespace platformhttp {

// Either pointer may still be null when this is destroyed, because startTls can stop after the
// context or the SSL object fails to be created.
struct HttpTransport::Tls {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  ~Tls() {
    if (ssl != nullptr) SSL_free(ssl);
    if (context != nullptr) SSL_CTX_free(context);
  }
};

namespace {

std::string TlsErrorText() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "TLS failure";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  // Drops the rest of OpenSSL's per-thread error queue, so a later failure on this thread is not
  // explained by a leftover entry. Callers that need SSL_get_error must call it first, as Receive
  // does, since it looks at that queue.
  ERR_clear_error();
  return text;
}

// A socket BIO whose writes never raise SIGPIPE: a server that went away is a failed send.
int SocketWrite(BIO* bio, const char* data, int size) {
  const long sent = send(static_cast<int>(BIO_get_fd(bio, nullptr)), data, static_cast<size_t>(size), MSG_NOSIGNAL);
  BIO_clear_retry_flags(bio);
  // Only an interrupted send is marked for retry; a send that ran into the socket's time limit
  // stays a plain failure.
  if (sent < 0 && errno == EINTR) BIO_set_retry_write(bio);
  return static_cast<int>(sent);
}

BIO_METHOD* NoSignalSocketMethod() {
  // Built once, on first use, and shared by later connections. Only the write differs from
  // OpenSSL's own socket BIO; the copied ctrl, create and destroy keep BIO_set_fd and the close
  // flag working as usual.
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "no-signal socket");
    const BIO_METHOD* plain = BIO_s_socket();
    BIO_meth_set_write(made, SocketWrite);
    BIO_meth_set_read(made, BIO_meth_get_read(plain));
    BIO_meth_set_puts(made, BIO_meth_get_puts(plain));
    BIO_meth_set_ctrl(made, BIO_meth_get_ctrl(plain));
    BIO_meth_set_create(made, BIO_meth_get_create(plain));
    BIO_meth_set_destroy(made, BIO_meth_get_destroy(plain));
    return made;
  }();
  return method;
}

}  // namespace

HttpTransport::HttpTransport() = default;

HttpTransport::~HttpTransport() {
  // The TLS objects go first, while the descriptor their BIO refers to is still open.
  m_tls.reset();
  if (m_fd >= 0) close(m_fd);
}

bool HttpTransport::connectSocket(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  // Both spellings go straight to the IPv4 loopback without a name lookup; error texts still show
  // the host as given.
  const std::string name = host == "localhost" || host.empty() ? "127.0.0.1" : host;
  if (getaddrinfo(name.c_str(), service.c_str(), &hints, &list) != 0) {
    m_error = "cannot resolve " + host;
    return false;
  }
  // Tries the addresses in the resolver's order and keeps the first that accepts, so a host with
  // an unreachable IPv6 address can still be reached over IPv4.
  for (addrinfo* address = list; address != nullptr; address = address->ai_next) {
    const int fd = socket(address->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
      m_fd = fd;
      break;
    }
    close(fd);
  }
  freeaddrinfo(list);
  if (m_fd < 0) {
    m_error = "cannot connect to " + host + ":" + service;
    return false;
  }
  const int one = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A server that never answers must not hold a thread for ever.
  const timeval limit{60, 0};
  // The limit applies to each call, not to the whole exchange. A plain recv that waits 60 seconds
  // for nothing returns -1, which Receive reports as a failure.
  setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return true;
}

bool HttpTransport::tunnelThroughProxy(const std::string& host, int port) {
  const std::string target = host + ":" + std::to_string(port);
  const std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
  if (!SendAll(request.data(), request.size())) return false;
  HttpResponseReader reader(true);
  std::vector<uint8_t> body;
  uint8_t byte;
  // One byte at a time: what follows the proxy's answer belongs to TLS.
  while (!reader.done() && !reader.failed()) {
    const long got = Receive(&byte, 1);
    if (got <= 0) {
      reader.OnEndOfStream();
      break;
    }
    reader.Feed(&byte, 1, body);
  }
  // Any 2xx opens the tunnel: 200 / 100 is 2, while 407 / 100 is 4 and counts as a refusal.
  if (!reader.done() || reader.status() / 100 != 2) {
    m_error = "proxy refused CONNECT to " + target;
    return false;
  }
  return true;
}

bool HttpTransport::startTls(const std::string& host) {
  m_tls = std::make_unique<Tls>();
  m_tls->context = SSL_CTX_new(TLS_client_method());
  if (m_tls->context == nullptr || SSL_CTX_set_default_verify_paths(m_tls->context) != 1) {
    m_error = TlsErrorText();
    return false;
  }
  // Without this a client handshake would go on even after the certificate failed its checks.
  SSL_CTX_set_verify(m_tls->context, SSL_VERIFY_PEER, nullptr);
  m_tls->ssl = SSL_new(m_tls->context);
  if (m_tls->ssl == nullptr) {
    m_error = TlsErrorText();
    return false;
  }
  BIO* socketBio = BIO_new(NoSignalSocketMethod());
  // BIO_NOCLOSE leaves the descriptor to the destructor; otherwise SSL_free would close it too.
  // SSL_set_bio then hands the BIO to the SSL object, which frees it.
  BIO_set_fd(socketBio, m_fd, BIO_NOCLOSE);
  SSL_set_bio(m_tls->ssl, socketBio, socketBio);
  SSL_set_tlsext_host_name(m_tls->ssl, host.c_str());
  // An address is checked against the certificate's IP entries, a name against its DNS names.
  X509_VERIFY_PARAM* param = SSL_get0_param(m_tls->ssl);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) SSL_set1_host(m_tls->ssl, host.c_str());
  if (SSL_connect(m_tls->ssl) != 1) {
    // Tells a rejected certificate from other handshake failures, such as a peer that does not
    // speak TLS.
    const long verdict = SSL_get_verify_result(m_tls->ssl);
    m_error = verdict != X509_V_OK ? std::string("certificate refused: ") + X509_verify_cert_error_string(verdict)
                                   : TlsErrorText();
    return false;
  }
  return true;
}

bool HttpTransport::Connect(const std::string& host, int port, bool secure, const HttpProxy& proxy) {
  std::string proxyHost;
  int proxyPort = 0;
  const bool viaProxy = proxy.ProxyFor(host, secure, proxyHost, proxyPort);
  if (!connectSocket(viaProxy ? proxyHost : host, viaProxy ? proxyPort : port)) return false;
  if (viaProxy && secure && !tunnelThroughProxy(host, port)) return false;
  m_viaPlainProxy = viaProxy && !secure;
  // TLS is started with the target's host, not the proxy's, so the certificate is checked against
  // the server at the far end of the tunnel.
  return !secure || startTls(host);
}

bool HttpTransport::SendAll(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    long sent;
    if (m_tls != nullptr) {
      sent = SSL_write(m_tls->ssl, bytes, static_cast<int>(size));
      if (sent <= 0) {
        m_error = TlsErrorText();
        return false;
      }
    } else {
      sent = send(m_fd, bytes, size, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) {
        m_error = std::string("send failed: ") + std::strerror(errno);
        return false;
      }
    }
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

long HttpTransport::Receive(uint8_t* buffer, size_t size) {
  if (m_tls != nullptr) {
    const int got = SSL_read(m_tls->ssl, buffer, static_cast<int>(size));
    if (got > 0) return got;
    const int reason = SSL_get_error(m_tls->ssl, got);
    // Only the peer's TLS closing message counts as a regular end. A connection cut without it
    // gives -1, so a truncated body is not taken for a complete one.
    if (reason == SSL_ERROR_ZERO_RETURN) return 0;
    m_error = TlsErrorText();
    return -1;
  }
  for (;;) {
    const long got = recv(m_fd, buffer, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) m_error = std::string("receive failed: ") + std::strerror(errno);
    return got;
  }
}

bool HttpTransport::Readable() {
  // Decrypted bytes can wait inside the SSL object where poll cannot see them: reading 3 bytes of
  // a 5-byte record leaves 2 there with the socket empty.
  if (m_tls != nullptr && SSL_pending(m_tls->ssl) > 0) return true;
  pollfd wait{m_fd, POLLIN, 0};
  return poll(&wait, 1, 0) == 1;
}

void HttpTransport::Shutdown() {
  // Shuts down without closing, so the descriptor number cannot be reused while another thread is
  // still blocked on it; the destructor closes it.
  if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
}

}  // namespace platformhttp
