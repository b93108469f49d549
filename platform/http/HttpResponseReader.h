#pragma once
// Reads one HTTP/1.1 response as its bytes arrive: the status line, the headers, then the body
// framed by Content-Length, by chunks, or by the end of the connection. Never reads past what it
// was given; lines and header counts are bounded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platformhttp {

class HttpResponseReader {
 public:
  static constexpr size_t kMaxLine = 8192;
  static constexpr int kMaxHeaders = 100;

  // A response to CONNECT ends with its headers when it is a success.
  explicit HttpResponseReader(bool connectRequest = false) : m_connect(connectRequest) {}

  // Takes bytes of the response; body bytes are appended to body. Returns how many input bytes
  // were used: fewer than size only once the response is done or has failed.
  size_t Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& body);
  // The connection ended: completes a body that runs until the end, fails anything else unfinished.
  void OnEndOfStream();

  bool headersDone() const { return m_state > kHeaders; }
  bool done() const { return m_state == kDone; }
  bool failed() const { return m_state == kFailed; }
  const std::string& error() const { return m_error; }
  int status() const { return m_status; }
  // The connection may carry another request after this response.
  bool keepAlive() const { return m_keepAlive && !m_untilClose; }

 private:
  enum State { kStatusLine, kHeaders, kBody, kChunkSize, kChunkData, kChunkEnd, kTrailers, kDone, kFailed };

  bool takeLine(const uint8_t* data, size_t size, size_t& used, std::string& line);
  void onStatusLine(const std::string& line);
  void onHeaderLine(const std::string& line);
  void startBody();
  void onChunkSizeLine(const std::string& line);
  void fail(const std::string& why);

  bool m_connect;
  State m_state = kStatusLine;
  std::string m_line;
  std::string m_error;
  int m_status = 0;
  int m_headerCount = 0;
  bool m_http10 = false;
  bool m_keepAlive = true;
  bool m_chunked = false;
  bool m_haveLength = false;
  bool m_untilClose = false;
  uint64_t m_remaining = 0;
};

}  // namespace platformhttp
