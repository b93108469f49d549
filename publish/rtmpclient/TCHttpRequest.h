#pragma once
// One POST of the HTTP tunnel, through the small HTTP client: kept-alive connection, no cache,
// no cookies, the user agent "Tremlo Pyrel"; over TLS when secure.
#include <cstdint>
#include <string>

#include "platform/http/HttpClientRequest.h"

namespace rtmpclient {

class TCHttpRequest {
 public:
  static constexpr const char* kUserAgent = "Tremlo Pyrel";
  enum Flags : uint32_t {
    kNoCacheWrite = 0x04000000,
    kKeepConnection = 0x00400000,
    kNoCookies = 0x00080000,
    kNoUi = 0x00000200,
    kPragmaNoCache = 0x00000100,
    kSecure = 0x00800000,
  };

  // Sends the body to host:port at path; false when the request failed (also a certificate that
  // does not verify: there is no way to accept it).
  bool Open(const std::string& host, const std::string& path, int port, const uint8_t* body, uint32_t length,
            bool secure);
  // The body bytes that are there (at most n), else one byte waited for and then what else has
  // come; -1 at the end of the body or when the connection failed.
  int Read(uint8_t* buffer, int n);
  // Unblocks a Read on another thread.
  void Abort() { m_request.Abort(); }
  void Close() { m_request.Close(); }

  uint32_t flags() const { return m_flags; }

 private:
  platformhttp::HttpClientRequest m_request;
  uint32_t m_flags = 0;
};

}  // namespace rtmpclient
