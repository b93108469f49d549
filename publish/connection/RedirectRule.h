#pragma once
// Which redirects a connect follows. A server, or anyone on a plain path to it, must not be able
// to send the encoder (and what it carries for that server) to a host the user did not name, nor
// move it off an encrypted transport.
#include <string>
#include <vector>

namespace publish {

// Whether the two URLs name the same host (letters A-Z folded); false when either names none.
bool SameHost(const std::string& a, const std::string& b);

// Why the redirect from `from` to `to` is not followed, or empty when it is: `to` must name one
// of the allowed hosts (given as URLs), and a connection over TLS stays over TLS.
std::string RedirectRefusal(const std::string& from, const std::string& to, const std::vector<std::string>& allowed);

}  // namespace publish
