#pragma once
// The proxy settings of the environment: http_proxy for plain requests, https_proxy for TLS
// (upper-case names too), with no_proxy listing hosts reached directly.
#include <string>

namespace platformhttp {

class HttpProxy {
 public:
  // Reads the variables of the process environment.
  static HttpProxy FromEnvironment();
  HttpProxy(std::string httpProxy, std::string httpsProxy, std::string noProxy);

  // The proxy for a request to host, secure or not; false when it goes directly.
  bool ProxyFor(const std::string& host, bool secure, std::string& proxyHost, int& proxyPort) const;

 private:
  bool bypassed(const std::string& host) const;

  std::string m_http;
  std::string m_https;
  std::string m_noProxy;
};

}  // namespace platformhttp
