#pragma once
// Kept-alive connections of the process, by host, port and TLS, for the next request to the
// same place (as a browser library keeps them).
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/HttpTransport.h"

namespace platformhttp {

class HttpConnectionPool {
 public:
  static HttpConnectionPool& Instance();

  // An idle kept connection to the place, or none.
  std::unique_ptr<HttpTransport> Take(const std::string& host, int port, bool secure);
  void Give(const std::string& host, int port, bool secure, std::unique_ptr<HttpTransport> transport);

 private:
  static constexpr size_t kMaxIdlePerPlace = 4;
  std::mutex m_lock;
  std::map<std::string, std::vector<std::unique_ptr<HttpTransport>>> m_idle;
};

}  // namespace platformhttp
