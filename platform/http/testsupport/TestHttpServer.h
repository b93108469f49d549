#pragma once
// A small HTTP/1.1 server on 127.0.0.1 at a free port, plain or with TLS, that hands every
// request to the test's handler on the connection's own thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

struct TestHttpRequest {
  std::string method;
  std::string target;  // as on the request line: a path, or a whole URL through a proxy
  std::string headers;  // the header lines as they came
  std::vector<uint8_t> body;
  std::string header(const std::string& name) const;  // value of the first header of that name
};

class TestHttpConnection {
 public:
  virtual ~TestHttpConnection() = default;
  virtual bool Send(const void* data, size_t size) = 0;
  bool Send(const std::string& text) { return Send(text.data(), text.size()); }
  // Reads up to size bytes, blocking; 0 when the client closed.
  virtual long Receive(uint8_t* buffer, size_t size) = 0;
  // A whole response with Content-Length.
  bool Respond(int status, const std::vector<uint8_t>& body);
};

class TestHttpServer {
 public:
  // The handler answers one request; false closes the connection afterwards.
  using Handler = std::function<bool(const TestHttpRequest&, TestHttpConnection&)>;

  // With a certificate and key file the server speaks TLS.
  // port 0 picks a free one.
  explicit TestHttpServer(Handler handler, const std::string& certificateFile = "", const std::string& keyFile = "",
                          int port = 0);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return m_port; }
  int connections() const { return m_connections.load(); }
  // Stops accepting and closes every connection.
  void Stop();

 private:
  struct Tls;
  void acceptLoop();
  void serve(int fd);

  Handler m_handler;
  std::unique_ptr<Tls> m_tls;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::mutex m_lock;
  std::vector<int> m_open;
  std::vector<std::thread> m_threads;
  std::thread m_acceptor;
};

}  // namespace httptest
