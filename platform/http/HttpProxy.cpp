/*
 * Decides from three settings whether a request goes through a proxy. ProxyFor picks the setting
 * by secure, lets bypassed check the host against the no_proxy list, and has SplitProxy cut the
 * setting into host and port. An empty setting, a bypassed host or an unusable setting gives
 * false.
 */
#include "platform/http/HttpProxy.h"

#include <cstdlib>
#include <sstream>

namespace platformhttp {
namespace {

// The lower-case name wins; the upper-case one counts only if the first is unset or empty.
std::string Variable(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  if (value == nullptr || *value == '\0') value = std::getenv(upper);
  return value == nullptr ? std::string() : std::string(value);
}

// "http://host:port/", "host:port" or "host" (port 80); false when nothing usable is left.
bool SplitProxy(const std::string& text, std::string& host, int& port) {
  // The scheme, the user part and everything from the first slash on are cut in turn, so
  // user:pw@proxy:3128/ leaves proxy:3128.
  std::string rest = text;
  const size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  rest = rest.substr(0, rest.find('/'));
  port = 80;
  size_t colon = rest.rfind(':');
  // An IPv6 address has colons of its own, so the port is looked for after the bracket: [::1]:3128
  // gives ::1 and 3128.
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(1, close - 1);
    colon = rest.find(':', close);
  } else {
    host = rest.substr(0, colon);
  }
  if (colon != std::string::npos) {
    char* end = nullptr;
    const long value = std::strtol(rest.c_str() + colon + 1, &end, 10);
    // Refuses trailing letters, and an empty port too, since strtol then yields 0.
    if (*end != '\0' || value <= 0 || value > 65535) return false;
    port = static_cast<int>(value);
  }
  return !host.empty();
}

}  // namespace

HttpProxy HttpProxy::FromEnvironment() {
  return HttpProxy(Variable("http_proxy", "HTTP_PROXY"), Variable("https_proxy", "HTTPS_PROXY"),
                   Variable("no_proxy", "NO_PROXY"));
}

HttpProxy::HttpProxy(std::string httpProxy, std::string httpsProxy, std::string noProxy)
    : m_http(std::move(httpProxy)), m_https(std::move(httpsProxy)), m_noProxy(std::move(noProxy)) {}

bool HttpProxy::bypassed(const std::string& host) const {
  std::stringstream list(m_noProxy);
  std::string entry;
  while (std::getline(list, entry, ',')) {
    while (!entry.empty() && entry.front() == ' ') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    if (entry == "*") return true;
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (entry.empty()) continue;
    if (host == entry) return true;
    // A suffix counts only after a dot: example.com covers a.example.com but not myexample.com.
    if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

bool HttpProxy::ProxyFor(const std::string& host, bool secure, std::string& proxyHost, int& proxyPort) const {
  const std::string& setting = secure ? m_https : m_http;
  if (setting.empty() || bypassed(host)) return false;
  return SplitProxy(setting, proxyHost, proxyPort);
}

}  // namespace platformhttp
