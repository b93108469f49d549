#pragma once
// One POST request of the small HTTP/1.1 client: sent on a kept-alive connection when one is
// idle, never cached and without cookies, with the caller's user agent; the response body is
// then read as it arrives.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/HttpResponseReader.h"
#include "platform/http/HttpTransport.h"

namespace platformhttp {

class HttpProxy;

class HttpClientRequest {
 public:
  HttpClientRequest() = default;
  ~HttpClientRequest();
  HttpClientRequest(const HttpClientRequest&) = delete;
  HttpClientRequest& operator=(const HttpClientRequest&) = delete;

  // Sends the POST and reads the response's headers. False (with error()) when the connection
  // fails, the response is malformed or its status is not a success.
  bool Post(const std::string& host, int port, bool secure, const std::string& path, const uint8_t* body,
            size_t length, const std::string& userAgent);
  bool Post(const std::string& host, int port, bool secure, const std::string& path, const uint8_t* body,
            size_t length, const std::string& userAgent, const HttpProxy& proxy);

  // Body bytes that can be read now without blocking.
  size_t QueryDataAvailable();
  // Up to n body bytes, blocking until at least one is there: their count, 0 at the end of the
  // body, -1 when the connection failed or closed before the body's end.
  long Read(uint8_t* buffer, size_t n);
  // Unblocks a Read on another thread; the request fails from then on.
  void Abort();
  // Ends the request; a connection whose response was read completely stays open for the next.
  void Close();

  int status() const { return m_reader.status(); }
  const std::string& error() const { return m_error; }

 private:
  bool attempt(std::unique_ptr<HttpTransport> transport, const std::string& head, const uint8_t* body,
               size_t length, bool& retry);
  bool receiveMore();

  std::string m_host;
  int m_port = 0;
  bool m_secure = false;
  std::mutex m_transportLock;  // Abort may come from another thread
  std::unique_ptr<HttpTransport> m_transport;
  HttpResponseReader m_reader;
  std::vector<uint8_t> m_body;
  size_t m_bodyRead = 0;
  std::atomic<bool> m_keepUsable{true};  // Abort clears it from another thread
  std::string m_error;
};

}  // namespace platformhttp
