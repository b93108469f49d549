/*
 * Sends a POST and hands out its response body piece by piece. Post tries a connection from
 * HttpConnectionPool first, then a new one; attempt sends the request and pulls bytes through
 * receiveMore until m_reader has the headers. QueryDataAvailable and Read go on with the same
 * receiveMore, which adds body bytes to m_body, and Close pools or drops the connection.
 * m_transportLock guards the replacing of m_transport against Abort.
 */
#include "platform/http/HttpClientRequest.h"

#include <algorithm>
#include <cstring>

#include "platform/http/HttpConnectionPool.h"
#include "platform/http/HttpProxy.h"

namespace platformhttp {

HttpClientRequest::~HttpClientRequest() { Close(); }

bool HttpClientRequest::Post(const std::string& host, int port, bool secure, const std::string& path,
                             const uint8_t* body, size_t length, const std::string& userAgent) {
  return Post(host, port, secure, path, body, length, userAgent, HttpProxy::FromEnvironment());
}

bool HttpClientRequest::Post(const std::string& host, int port, bool secure, const std::string& path,
                             const uint8_t* body, size_t length, const std::string& userAgent,
                             const HttpProxy& proxy) {
  // Ending the previous request first may put its connection in the pool, where Take below can
  // find it.
  Close();
  m_host = host;
  m_port = port;
  m_secure = secure;
  // An IPv6 address needs brackets to keep its colons apart from the port: ::1 with port 8080
  // becomes [::1]:8080.
  const std::string hostHeader = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                                 std::to_string(port);
  const std::string headers = " HTTP/1.1\r\nHost: " + hostHeader + "\r\nUser-Agent: " + userAgent +
                              "\r\nContent-Length: " + std::to_string(length) +
                              "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\n";
  bool retry = false;
  if (auto kept = HttpConnectionPool::Instance().Take(host, port, secure)) {
    // A plain proxy needs the whole URL in the request line to know where to forward; otherwise
    // the path alone is sent.
    const std::string target = kept->viaPlainProxy() ? "http://" + hostHeader + path : path;
    if (attempt(std::move(kept), "POST " + target + headers, body, length, retry)) return true;
    if (!retry) return false;
  }
  // A kept connection the server had already closed: once more on a new one.
  auto fresh = std::make_unique<HttpTransport>();
  if (!fresh->Connect(host, port, secure, proxy)) {
    m_error = fresh->error();
    return false;
  }
  const std::string target = fresh->viaPlainProxy() ? "http://" + hostHeader + path : path;
  return attempt(std::move(fresh), "POST " + target + headers, body, length, retry);
}

bool HttpClientRequest::attempt(std::unique_ptr<HttpTransport> transport, const std::string& head,
                                const uint8_t* body, size_t length, bool& retry) {
  m_reader = HttpResponseReader();
  m_keepUsable = true;
  m_body.clear();
  m_bodyRead = 0;
  {
    std::lock_guard<std::mutex> hold(m_transportLock);
    m_transport = std::move(transport);
  }
  std::vector<uint8_t> request(head.begin(), head.end());
  request.insert(request.end(), body, body + length);
  bool nothingReceived = true;
  bool sent = m_transport->SendAll(request.data(), request.size());
  while (sent && !m_reader.headersDone() && !m_reader.failed()) {
    const bool more = receiveMore();
    // A status means that the server has begun to answer, so a failure after this does not ask for
    // a second try.
    if (m_reader.status() != 0) nothingReceived = false;
    if (!more) break;
  }
  if (sent && m_reader.headersDone() && !m_reader.failed()) {
    // Body bytes that came along with the headers already wait in m_body for Read.
    if (m_reader.status() / 100 == 2) return true;
    m_error = "HTTP status " + std::to_string(m_reader.status());
    retry = false;
  } else {
    m_error = !sent ? m_transport->error() : m_reader.error();
    retry = nothingReceived;
  }
  std::lock_guard<std::mutex> hold(m_transportLock);
  m_transport.reset();
  return false;
}

bool HttpClientRequest::receiveMore() {
  uint8_t chunk[8192];
  const long got = m_transport->Receive(chunk, sizeof chunk);
  if (got <= 0) {
    m_reader.OnEndOfStream();
  } else if (m_reader.Feed(chunk, static_cast<size_t>(got), m_body) < static_cast<size_t>(got)) {
    // Bytes beyond the response: nothing more can be trusted on this connection.
    m_reader.OnEndOfStream();
    // Feed stops at the end of the response, so a smaller count without a failure means extra
    // bytes. The body stays readable, but Close will not pool the connection.
    if (!m_reader.failed()) m_keepUsable = false;
  }
  if (m_reader.failed()) {
    m_error = got < 0 ? m_transport->error() : m_reader.error();
    return false;
  }
  return true;
}

size_t HttpClientRequest::QueryDataAvailable() {
  if (m_transport == nullptr) return 0;
  while (m_bodyRead == m_body.size() && !m_reader.done() && !m_reader.failed() && m_transport->Readable()) {
    if (!receiveMore()) break;
  }
  return m_body.size() - m_bodyRead;
}

long HttpClientRequest::Read(uint8_t* buffer, size_t n) {
  if (m_transport == nullptr) return -1;
  while (m_bodyRead == m_body.size()) {
    if (m_reader.done()) return 0;
    if (m_reader.failed() || !receiveMore()) return -1;
  }
  const size_t take = std::min(n, m_body.size() - m_bodyRead);
  std::memcpy(buffer, m_body.data() + m_bodyRead, take);
  m_bodyRead += take;
  // Once all is read the buffer starts over, so m_body need not hold the whole response.
  if (m_bodyRead == m_body.size()) {
    m_body.clear();
    m_bodyRead = 0;
  }
  return static_cast<long>(take);
}

void HttpClientRequest::Abort() {
  std::lock_guard<std::mutex> hold(m_transportLock);
  // Shuts the connection down but leaves the object in place, since another thread may be inside
  // Receive on it.
  if (m_transport != nullptr) m_transport->Shutdown();
  m_keepUsable = false;
}

void HttpClientRequest::Close() {
  std::unique_ptr<HttpTransport> transport;
  {
    std::lock_guard<std::mutex> hold(m_transportLock);
    transport = std::move(m_transport);
  }
  // Only a connection whose response was read to its end can serve another request; leftover bytes
  // would be taken for the next response. If a condition fails, transport is destroyed when this
  // function ends.
  if (transport != nullptr && m_reader.done() && m_reader.keepAlive() && m_keepUsable)
    HttpConnectionPool::Instance().Give(m_host, m_port, m_secure, std::move(transport));
  m_keepUsable = true;
}

}  // namespace platformhttp
