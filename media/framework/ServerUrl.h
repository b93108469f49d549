#pragma once
// The address test of the servers the console and the window connect to: rtmp[t]://host[:port]/application.
#include <string>

// True when the text, taken without regard to case, splits into scheme, host, port, path and
// extra part (query or fragment) with the scheme "rtmp" or "rtmpt", a host name, a port of digits
// when one is given, and a path or an extra part.
bool IsValidServerUrl(const std::u16string& url);

// True when the text holds a character that cannot stand in a URI: a control character, a blank,
// a character beyond ASCII (the address travels as 8-bit text), or one of " < > \ ^ ` { | }.
// Everything a host, port, path, query and user part need stays allowed, ":", "/" and "?" among it.
bool HasRefusedUrlCharacter(const std::u16string& url);
