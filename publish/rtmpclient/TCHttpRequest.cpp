/*
 * Sends one POST and hands out its response body piecemeal, preferring bytes already received to a
 * wait.
 */
#include "publish/rtmpclient/TCHttpRequest.h"

#include <algorithm>

namespace rtmpclient {

bool TCHttpRequest::Open(const std::string& host, const std::string& path, int port, const uint8_t* body,
                         uint32_t length, bool secure) {
  // Of these bits, Post below is given just kSecure, as its TLS argument.
  m_flags = kNoCacheWrite | kKeepConnection | kNoCookies | kNoUi | kPragmaNoCache | (secure ? uint32_t(kSecure) : 0u);
  if (m_request.Post(host, port, (m_flags & kSecure) != 0, path, body, length, kUserAgent)) return true;
  m_request.Close();
  return false;
}

int TCHttpRequest::Read(uint8_t* buffer, int n) {
  if (n <= 0) return -1;
  const size_t available = m_request.QueryDataAvailable();
  if (available > 0) {
    const long got = m_request.Read(buffer, std::min(size_t(n), available));
    return got > 0 ? int(got) : -1;
  }
  const long first = m_request.Read(buffer, 1);
  if (first <= 0) return -1;
  const size_t more = n > 1 ? m_request.QueryDataAvailable() : 0;
  if (more == 0) return 1;
  // With n = 4096, one byte waited for and 99 more queued give 100; if this second read fails, the
  // first byte is still returned.
  const long rest = m_request.Read(buffer + 1, std::min(size_t(n - 1), more));
  return 1 + int(std::max(rest, 0L));
}

}  // namespace rtmpclient
