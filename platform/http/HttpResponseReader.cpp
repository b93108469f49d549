/*
 * Parses an HTTP/1.x response from pieces of any size. Feed loops over m_state: the status line,
 * the headers, then a body that is counted, chunked or open until the connection closes. takeLine
 * gathers lines and keeps an unfinished one in m_line for the next Feed, while body bytes go
 * straight to the caller's vector. The caller reports a closed connection with OnEndOfStream,
 * which is what ends an open body.
 */
#include "platform/http/HttpResponseReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platformhttp {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// A decimal or hexadecimal number that must fit 60 bits; false on anything else.
bool ParseNumber(const std::string& text, int base, uint64_t& value) {
  // Fifteen hexadecimal digits take 60 bits and fifteen decimal ones fewer, so value cannot
  // overflow.
  if (text.empty() || text.size() > 15) return false;
  value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * base + digit;
  }
  return true;
}

}  // namespace

void HttpResponseReader::fail(const std::string& why) {
  m_state = kFailed;
  m_error = why;
}

// False means that the data ran out mid-line or that the line was too long; in the second case the
// state is already kFailed, which ends Feed's loop.
bool HttpResponseReader::takeLine(const uint8_t* data, size_t size, size_t& used, std::string& line) {
  while (used < size) {
    const char c = static_cast<char>(data[used++]);
    if (c == '\n') {
      if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
      line.swap(m_line);
      m_line.clear();
      return true;
    }
    if (m_line.size() >= kMaxLine) {
      fail("header line too long");
      return false;
    }
    m_line.push_back(c);
  }
  return false;
}

// The shortest accepted line has 12 characters, as in HTTP/1.1 200: the minor version at index 7,
// a space at 8 and the code at 9 to 11.
void HttpResponseReader::onStatusLine(const std::string& line) {
  // "HTTP/1.x NNN reason"
  if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || line[8] != ' ') {
    fail("bad status line");
    return;
  }
  uint64_t status = 0;
  if (!ParseNumber(line.substr(9, 3), 10, status) || status < 100) {
    fail("bad status code");
    return;
  }
  m_status = static_cast<int>(status);
  m_http10 = line[7] == '0';
  // HTTP/1.1 keeps connections open by default; HTTP/1.0 needs a Connection header that says so,
  // which onHeaderLine reads later.
  m_keepAlive = !m_http10;
  m_state = kHeaders;
}

void HttpResponseReader::onHeaderLine(const std::string& line) {
  if (line.empty()) {
    // The reader is replaced whole, so the interim headers and their count are forgotten and the
    // next line is read as a status line.
    if (m_status < 200) {  // an interim response: the real one follows
      *this = HttpResponseReader(m_connect);
      return;
    }
    startBody();
    return;
  }
  if (++m_headerCount > kMaxHeaders) {
    fail("too many headers");
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) {
    fail("bad header line");
    return;
  }
  const std::string name = Lower(Trim(line.substr(0, colon)));
  const std::string value = Lower(Trim(line.substr(colon + 1)));
  if (name == "content-length") {
    uint64_t length = 0;
    // m_remaining still holds the earlier length here, so a repeated header passes only with the
    // same number.
    if (!ParseNumber(value, 10, length) || (m_haveLength && length != m_remaining)) {
      fail("bad Content-Length");
      return;
    }
    m_haveLength = true;
    m_remaining = length;
  } else if (name == "transfer-encoding") {
    m_chunked = value.size() >= 7 && value.compare(value.size() - 7, 7, "chunked") == 0;
  } else if (name == "connection") {
    if (value.find("close") != std::string::npos) m_keepAlive = false;
    if (value.find("keep-alive") != std::string::npos) m_keepAlive = true;
  }
}

void HttpResponseReader::startBody() {
  // These responses have no body whatever their headers say; after a successful CONNECT the bytes
  // that follow belong to the tunnel.
  const bool noBody = m_status == 204 || m_status == 304 || (m_connect && m_status / 100 == 2);
  if (noBody) {
    m_state = kDone;
  } else if (m_chunked) {
    // Chunked goes before Content-Length, and each size line then overwrites m_remaining.
    m_state = kChunkSize;
  } else if (m_haveLength) {
    m_state = m_remaining == 0 ? kDone : kBody;
  } else {
    m_untilClose = true;
    m_state = kBody;
  }
}

void HttpResponseReader::onChunkSizeLine(const std::string& line) {
  // Extensions after a semicolon are ignored: 1a;x=1 means 26 bytes. Size 0 marks the last chunk,
  // after which trailers follow.
  std::string size = line.substr(0, line.find(';'));
  size = Trim(size);
  if (!ParseNumber(size, 16, m_remaining)) {
    fail("bad chunk size");
    return;
  }
  m_state = m_remaining == 0 ? kTrailers : kChunkData;
}

size_t HttpResponseReader::Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& body) {
  size_t used = 0;
  std::string line;
  while (used < size && m_state != kDone && m_state != kFailed) {
    switch (m_state) {
      case kStatusLine:
        if (takeLine(data, size, used, line)) onStatusLine(line);
        break;
      case kHeaders:
        if (takeLine(data, size, used, line)) onHeaderLine(line);
        break;
      case kBody:
      case kChunkData: {
        size_t take = size - used;
        // A counted body stops at m_remaining; bytes past its end stay unused, and the returned
        // count shows it.
        if (!m_untilClose) take = static_cast<size_t>(std::min<uint64_t>(take, m_remaining));
        body.insert(body.end(), data + used, data + used + take);
        used += take;
        if (!m_untilClose) {
          m_remaining -= take;
          if (m_remaining == 0) m_state = m_state == kBody ? kDone : kChunkEnd;
        }
        break;
      }
      case kChunkSize:
        if (takeLine(data, size, used, line)) onChunkSizeLine(line);
        break;
      case kChunkEnd:
        if (takeLine(data, size, used, line)) {
          // The CR LF after the chunk data reads as an empty line; anything else means that size
          // and data disagree.
          if (line.empty()) m_state = kChunkSize;
          else fail("chunk not followed by a line end");
        }
        break;
      case kTrailers:
        if (takeLine(data, size, used, line) && line.empty()) m_state = kDone;
        break;
      case kDone:
      case kFailed:
        break;
    }
  }
  return used;
}

void HttpResponseReader::OnEndOfStream() {
  if (m_state == kDone || m_state == kFailed) return;
  if (m_state == kBody && m_untilClose) {
    m_state = kDone;
    return;
  }
  // The comparison relies on kStatusLine and kHeaders coming before the body states in the enum.
  fail(m_state <= kHeaders ? "connection closed before the response" : "connection closed mid-body");
}

}  // namespace platformhttp
