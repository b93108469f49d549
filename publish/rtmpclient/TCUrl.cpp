/*
 * Takes a URL apart once, in the constructor, into host, port and path. A file URL is decoded into
 * a path with backslashes, a known network scheme is split at the first slash, and other text is
 * kept whole as the path. applyUncHost runs last because it works on the finished path and may
 * move a server name from it into the host.
 */
#include "publish/rtmpclient/TCUrl.h"

#include <cstring>

#include "publish/rtmpclient/TextFunctions.h"

namespace rtmpclient {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Moves past one character, keeping a double-byte character whole.
const char* nextChar(const char* p) {
  if (isLeadByte(static_cast<unsigned char>(*p)) && static_cast<unsigned char>(p[1]) >= 0x40) return p + 2;
  return p + 1;
}

}  // namespace

TCUrl::TCUrl(const char* text) {
  m_text.set(text);
  m_host.set("");
  m_path.set("");
  const char* t = m_text.c_str();
  if (const char* rest = skipPrefixNoCase(t, "file://")) {
    parseFilePath(rest);
  } else {
    static const struct {
      const char* prefix;
      bool rtmp;
    } kSchemes[] = {{"http://", false}, {"https://", false}, {"rtmp://", true},
                    {"rtmpt://", true}, {"rtmps://", true},  {"ftp://", false}};
    const char* after = nullptr;
    for (const auto& scheme : kSchemes) {
      if ((after = skipPrefixNoCase(t, scheme.prefix))) {
        // Marks the port as not given; parseNetwork runs later and replaces it when the URL names
        // one.
        if (scheme.rtmp) m_port = -1;
        break;
      }
    }
    if (after)
      parseNetwork(after);
    else
      m_path.set(t);
  }
  applyUncHost();
}

void TCUrl::parseFilePath(const char* rest) {
  // Drops the slash before a drive: "/C|/a%20b" becomes "C:\a b". Two leading slashes stay, since
  // applyUncHost looks for them.
  if (rest[0] == '/' && rest[1] != '/' && rest[1] != '\0') ++rest;
  std::string path;
  bool barSeen = false;
  for (const char* p = rest; *p;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (isLeadByte(c)) {
      path += char(c);
      ++p;
      if (*p == '\0') break;
      if (static_cast<unsigned char>(*p) >= 0x40) path += *p++;
      continue;
    }
    if (c == '|' && !barSeen) {
      barSeen = true;
      path += ':';
    } else if (c == '/') {
      path += '\\';
    } else if (c == '%') {
      const int high = hexDigitValue(static_cast<unsigned char>(p[1]));
      const int low = high < 0 ? -1 : hexDigitValue(static_cast<unsigned char>(p[2]));
      // A malformed escape ends the path here. The second digit is read only after a valid first
      // one, so the scan stays within the text.
      if (low < 0) break;
      path += char(high * 16 + low);
      p += 3;
      continue;
    } else {
      path += char(c);
    }
    ++p;
  }
  m_path.set(path.c_str(), int32_t(path.size()));
}

void TCUrl::parseNetwork(const char* rest) {
  const char* end = std::strchr(rest, '/');
  if (!end) end = rest + std::strlen(rest);
  const char* hostEnd = nullptr;
  for (const char* p = rest; p < end; ++p) {
    if (*p == ':') {
      hostEnd = p;
      m_port = parseInt(p + 1);
    } else if (*p == ']') {
      // The colons inside a bracketed IPv6 address have set hostEnd and the port by now, so both
      // are set anew. For "[::1]:1935" the host ends after the bracket and the port is 1935.
      hostEnd = p + 1;
      m_port = p[1] == ':' ? parseInt(p + 2) : -1;
    }
  }
  if (!hostEnd) hostEnd = end;
  m_host.set(rest, int32_t(hostEnd - rest));
  m_host.stripBrackets();
  m_path.set(end);
}

void TCUrl::applyUncHost() {
  const char* path = m_path.c_str();
  if (m_path.length() <= 2 || !isSeparator(path[0]) || !isSeparator(path[1])) return;
  const char* name = path + 2;
  while (isSeparator(*name)) ++name;
  const char* nameEnd = name;
  while (*nameEnd && !isSeparator(*nameEnd)) nameEnd = nextChar(nameEnd);
  const std::string host(name, size_t(nameEnd - name));
  // A name without a dot or a private address stays in the path. "\\media.example\a" gives the
  // host "media.example" and the path "\a".
  if (host.find('.') == std::string::npos || isPrivateIPv4(host.c_str())) return;
  m_host.set(host.c_str(), int32_t(host.size()));
  m_path.set(nameEnd);
}

}  // namespace rtmpclient
