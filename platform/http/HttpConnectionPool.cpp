/*
 * Keeps idle connections in m_idle under a text key. Take moves one out, so a pooled connection
 * goes to a single user at a time, and Give moves it in; both work under m_lock.
 */
#include "platform/http/HttpConnectionPool.h"

namespace platformhttp {
namespace {

std::string Place(const std::string& host, int port, bool secure) {
  // Gives s:example.com:443 with TLS and p:example.com:80 without, so the two kinds never mix.
  return (secure ? "s:" : "p:") + host + ":" + std::to_string(port);
}

}  // namespace

HttpConnectionPool& HttpConnectionPool::Instance() {
  static HttpConnectionPool pool;
  return pool;
}

std::unique_ptr<HttpTransport> HttpConnectionPool::Take(const std::string& host, int port, bool secure) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto found = m_idle.find(Place(host, port, secure));
  if (found == m_idle.end() || found->second.empty()) return nullptr;
  std::unique_ptr<HttpTransport> transport = std::move(found->second.back());
  found->second.pop_back();
  return transport;
}

void HttpConnectionPool::Give(const std::string& host, int port, bool secure,
                              std::unique_ptr<HttpTransport> transport) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto& idle = m_idle[Place(host, port, secure)];
  // At the limit the connection is not stored and is destroyed with the parameter.
  if (idle.size() < kMaxIdlePerPlace) idle.push_back(std::move(transport));
}

}  // namespace platformhttp
