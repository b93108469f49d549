/*
 * Checks the form of an RTMP server URL. IsValidServerUrl splits off the scheme and the authority,
 * and SplitAuthority reduces the authority to its host. HasRefusedUrlCharacter is a separate test,
 * which the first does not include.
 */
#include "media/framework/ServerUrl.h"

#include <string_view>

#include "media/framework/TextFunctions.h"

namespace {

bool IsPort(const std::u16string& text) {
  // Five digits at most keep the value below 100,000, so the sum cannot overflow; 65535 passes and
  // 65536 does not.
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return value <= 65535;
}

// The host of "user:password@host:port"; false for a port that is not one.
bool SplitAuthority(const std::u16string& authority, std::u16string& host) {
  // The last @ separates the user part, so a password may contain one: "user:p@ss@host:80" leaves
  // "host:80".
  const std::size_t at = authority.rfind(u'@');
  std::u16string hostPort = at == std::u16string::npos ? authority : authority.substr(at + 1);
  std::size_t colon = std::u16string::npos;
  // An IPv6 address has colons of its own, so only one right after the bracket starts a port:
  // "[::1]:80" gives the host "[::1]".
  if (!hostPort.empty() && hostPort[0] == u'[') {
    const std::size_t close = hostPort.find(u']');
    if (close == std::u16string::npos) return false;
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != u':') return false;
      colon = close + 1;
    }
  } else {
    colon = hostPort.rfind(u':');
  }
  if (colon != std::u16string::npos) {
    // A colon with nothing after it is refused as well, since an empty port is not a number.
    if (!IsPort(hostPort.substr(colon + 1))) return false;
    hostPort.resize(colon);
  }
  host = hostPort;
  return true;
}

}  // namespace

bool IsValidServerUrl(const std::u16string& url) {
  std::u16string text = url;
  ToLowerInPlace(text);
  const std::size_t schemeEnd = text.find(u"://");
  if (schemeEnd == std::u16string::npos) return false;
  const std::u16string scheme = text.substr(0, schemeEnd);
  if (scheme != u"rtmp" && scheme != u"rtmpt") return false;
  const std::size_t authorityStart = schemeEnd + 3;
  const std::size_t authorityEnd = text.find_first_of(u"/?#", authorityStart);
  std::u16string host;
  // Without a delimiter authorityEnd is npos, and the huge length that results makes substr take
  // the rest of the text.
  if (!SplitAuthority(text.substr(authorityStart, authorityEnd - authorityStart), host) || host.empty()) return false;
  // Whatever follows the host is the path and the extra part: one of them must be there.
  return authorityEnd != std::u16string::npos;
}

bool HasRefusedUrlCharacter(const std::u16string& url) {
  for (const char16_t c : url) {
    // This refuses control characters, the space and everything beyond ASCII; the next test covers
    // the printable characters that are not allowed.
    if (c <= u' ' || c >= 0x7F) return true;
    if (std::u16string_view(u"\"<>\\^`{|}").find(c) != std::u16string_view::npos) return true;
  }
  return false;
}
