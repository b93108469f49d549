#pragma once
// The address test of the servers the console and the window connect to: rtmp[t]://host[:port]/application.
#include <string>

// True when the text, taken without regard to case, splits into scheme, host, port, path and
// extra part (query or fragment) with the scheme "rtmp" or "rtmpt", a host name, a port of digits
// when one is given, and a path or an extra part.
bool IsValidServerUrl(const std::u16string& url);
