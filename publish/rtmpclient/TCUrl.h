#pragma once
// Splits a URL into host, port and path, the way the connection needs them.
#include <cstdint>
#include <string>

#include "publish/rtmpclient/PyrelString.h"

namespace rtmpclient {

class TCUrl {
 public:
  explicit TCUrl(const char* text);

  const PyrelString& text() const { return m_text; }
  // Without brackets; empty when the URL names no host.
  const PyrelString& host() const { return m_host; }
  // From the first "/" after the host, or the decoded file path.
  const PyrelString& path() const { return m_path; }
  // -1 for the RTMP schemes unless the URL names a port; 80 otherwise.
  int32_t port() const { return m_port; }

 private:
  void parseFilePath(const char* rest);
  void parseNetwork(const char* rest);
  void applyUncHost();

  PyrelString m_text;
  PyrelString m_host;
  PyrelString m_path;
  int32_t m_port = 80;
};

}  // namespace rtmpclient
