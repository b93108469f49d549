/*
 * Judges a redirect in two steps: the target's host must match that of an allowed URL, and a TLS
 * connection must stay on TLS. The result is the refusal text, empty when the redirect may be
 * followed.
 */
#include "publish/connection/RedirectRule.h"

#include <algorithm>

#include "publish/rtmpclient/TCProtocol.h"
#include "publish/rtmpclient/TCUrl.h"
#include "publish/rtmpclient/TextFunctions.h"

namespace publish {

using rtmpclient::TCProtocol;

bool SameHost(const std::string& a, const std::string& b) {
  const rtmpclient::TCUrl first(a.c_str()), second(b.c_str());
  // Without the length check, two URLs that name no host would compare as equal.
  return first.host().length() > 0 && rtmpclient::equalsNoCase(first.host().c_str(), second.host().c_str());
}

std::string RedirectRefusal(const std::string& from, const std::string& to, const std::vector<std::string>& allowed) {
  // An empty list makes none_of true, so without allowed URLs any redirect is refused.
  if (std::none_of(allowed.begin(), allowed.end(), [&](const std::string& url) { return SameHost(url, to); }))
    return "the server may only redirect to its own host or to a server of the profile";
  const auto encrypted = [](const std::string& url) {
    return TCProtocol::KindOfUrl(url.c_str()) == TCProtocol::kHttpTunnelSecure;
  };
  if (encrypted(from) && !encrypted(to)) return "a connection over TLS may not be redirected to a plain one";
  return "";
}

}  // namespace publish
