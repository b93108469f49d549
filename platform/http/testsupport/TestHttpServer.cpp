/*
 * Serves scripted HTTP replies on the loopback, in plain text or over TLS when a certificate is
 * given. One thread accepts connections and starts another for each, which reads requests in turn
 * and passes them to the handler until it returns false, the client leaves or the server stops.
 * The connection classes hide whether TLS is in use from the request parser and the handler.
 * m_lock guards the lists of descriptors and threads that accepting, serving and stopping share.
 */
#include "platform/http/testsupport/TestHttpServer.h"

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace httptest {

struct TestHttpServer::Tls {
  SSL_CTX* context = nullptr;
  ~Tls() {
    if (context != nullptr) SSL_CTX_free(context);
  }
};

namespace {

class PlainConnection : public TestHttpConnection {
 public:
  explicit PlainConnection(int fd) : m_fd(fd) {}
  bool Send(const void* data, size_t size) override {
    // A partial send also counts as failure; there is no loop to send the rest.
    return send(m_fd, data, size, MSG_NOSIGNAL) == static_cast<long>(size);
  }
  long Receive(uint8_t* buffer, size_t size) override { return recv(m_fd, buffer, size, 0); }

 private:
  int m_fd;
};

class TlsConnection : public TestHttpConnection {
 public:
  explicit TlsConnection(SSL* ssl) : m_ssl(ssl) {}
  // Frees the TLS state but not the descriptor, which serve closes in both modes.
  ~TlsConnection() override { SSL_free(m_ssl); }
  bool Send(const void* data, size_t size) override {
    // An empty body counts as sent without a call, because SSL_write is not defined for zero
    // bytes.
    return size == 0 || SSL_write(m_ssl, data, static_cast<int>(size)) == static_cast<int>(size);
  }
  long Receive(uint8_t* buffer, size_t size) override {
    const int got = SSL_read(m_ssl, buffer, static_cast<int>(size));
    return got > 0 ? got : 0;
  }

 private:
  SSL* m_ssl;
};

// Reads one request; false when the client closed or sent something unreadable.
bool ReadRequest(TestHttpConnection& connection, std::string& pending, TestHttpRequest& request) {
  uint8_t chunk[4096];
  size_t end;
  // Searches the whole buffer after each receive, so a blank line split between two receives is
  // still found. Bytes beyond it stay in pending for the body and the next request.
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    const long got = connection.Receive(chunk, sizeof chunk);
    if (got <= 0) return false;
    pending.append(reinterpret_cast<char*>(chunk), static_cast<size_t>(got));
  }
  const std::string head = pending.substr(0, end);
  pending.erase(0, end + 4);
  const size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  const size_t space = line.find(' ');
  const size_t second = line.find(' ', space + 1);
  if (space == std::string::npos || second == std::string::npos) return false;
  request.method = line.substr(0, space);
  // In "POST /x HTTP/1.1" the spaces are at 4 and 7, so the target starts at 5 and is 7 - 4 - 1 =
  // 2 characters long.
  request.target = line.substr(space + 1, second - space - 1);
  request.headers = lineEnd == std::string::npos ? "" : head.substr(lineEnd + 2);
  // A request without this header yields an empty string, which converts to 0 and so means no
  // body.
  const size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
  while (pending.size() < length) {
    const long got = connection.Receive(chunk, sizeof chunk);
    if (got <= 0) return false;
    pending.append(reinterpret_cast<char*>(chunk), static_cast<size_t>(got));
  }
  request.body.assign(pending.begin(), pending.begin() + static_cast<long>(length));
  pending.erase(0, length);
  return true;
}

}  // namespace

std::string TestHttpRequest::header(const std::string& name) const {
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(start, end - start);
    const size_t colon = line.find(':');
    // The lengths must match before the text is compared, so asking for "Host" does not hit a
    // longer name that begins the same way. Case is ignored, and the first matching line wins.
    if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
      size_t value = colon + 1;
      while (value < line.size() && line[value] == ' ') ++value;
      return line.substr(value);
    }
    start = end + 2;
  }
  return "";
}

bool TestHttpConnection::Respond(int status, const std::vector<uint8_t>& body) {
  const std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: Keep-Alive\r\n\r\n";
  // Handlers can return this result directly: a failed send then also ends the connection.
  return Send(head) && Send(body.data(), body.size());
}

TestHttpServer::TestHttpServer(Handler handler, const std::string& certificateFile, const std::string& keyFile,
                               int port)
    : m_handler(std::move(handler)) {
  // This setting holds for the whole process. It is needed for TLS, whose writes go through
  // OpenSSL's own socket BIO and do not pass MSG_NOSIGNAL.
  signal(SIGPIPE, SIG_IGN);  // a client that went away is a failed write, here as in the client
  if (!certificateFile.empty()) {
    m_tls = std::make_unique<Tls>();
    m_tls->context = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(m_tls->context, certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_tls->context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("cannot load the test certificate");
  }
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  socklen_t size = sizeof address;
  // With port 0 the system picks a free port, and getsockname writes the chosen number back into
  // address.
  if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_listen, 16) != 0 ||
      getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("cannot listen on the loopback");
  m_port = ntohs(address.sin_port);
  // Started last, once the socket listens and m_port is set. A client that connects before the
  // thread runs waits in the listen queue.
  m_acceptor = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() { Stop(); }

void TestHttpServer::Stop() {
  // The exchange lets only the first call through, so the destructor can follow an explicit Stop.
  if (m_stop.exchange(true)) return;
  // The acceptor is joined before the lists are touched; otherwise it could add a connection that
  // is neither shut down nor joined.
  if (m_acceptor.joinable()) m_acceptor.join();
  close(m_listen);
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Wakes threads blocked in a receive. Connections that have already ended are stored as -1,
    // for which the call just fails.
    for (int fd : m_open) shutdown(fd, SHUT_RDWR);
    threads.swap(m_threads);
  }
  // Joined without holding m_lock, because serve takes it on its way out and would wait for ever.
  for (std::thread& thread : threads) thread.join();
}

void TestHttpServer::acceptLoop() {
  while (!m_stop) {
    pollfd wait{m_listen, POLLIN, 0};
    // Wakes at least every 20 ms to look at m_stop, so stopping does not depend on another client
    // connecting.
    if (poll(&wait, 1, 20) != 1) continue;
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++m_connections;
    // Held over both additions, so Stop finds the descriptor and its thread together, and serve
    // cannot clear its entry until the lock is released.
    std::lock_guard<std::mutex> hold(m_lock);
    m_open.push_back(fd);
    m_threads.emplace_back([this, fd] { serve(fd); });
  }
}

void TestHttpServer::serve(int fd) {
  std::unique_ptr<TestHttpConnection> connection;
  if (m_tls != nullptr) {
    SSL* ssl = SSL_new(m_tls->context);
    SSL_set_fd(ssl, fd);
    connection = std::make_unique<TlsConnection>(ssl);
    // The connection object already owns ssl, so resetting it after a failed handshake frees the
    // TLS state and skips the request loop.
    if (SSL_accept(ssl) != 1) connection.reset();
  } else {
    connection = std::make_unique<PlainConnection>(fd);
  }
  std::string pending;
  TestHttpRequest request;
  while (connection != nullptr && !m_stop && ReadRequest(*connection, pending, request)) {
    if (!m_handler(request, *connection)) break;
  }
  connection.reset();
  // The entry is cleared and the descriptor closed under one lock. Otherwise the system could give
  // the same number to a new connection, and Stop or this loop would act on the wrong one.
  std::lock_guard<std::mutex> hold(m_lock);
  shutdown(fd, SHUT_RDWR);
  for (int& open : m_open) {
    if (open == fd) open = -1;
  }
  close(fd);
}

}  // namespace httptest
