#pragma once
// The server addresses both callers of IsValidServerUrl refuse or take, with the title of the
// refusal: the console at the start of a session and the window's Connect button. Both remove
// trailing "/" first and compare primary and backup ignoring case.
namespace urltest {

struct ServerUrlCase {
  const char* what;
  const char16_t* primary;
  const char16_t* backup;
  const char* refusal;  // the warning's title; null when both are taken
};

inline constexpr ServerUrlCase kServerUrlCases[] = {
    {"a trailing / and capitals make the backup the primary", u"rtmp://host/live/", u"RTMP://HOST/LIVE",
     "Invalid OBQ URL's"},
    {"scheme and host only", u"rtmp://host", u"", "Invalid Primary OBQ URL"},
    {"scheme and host with a trailing /", u"rtmp://host/", u"", "Invalid Primary OBQ URL"},
    {"a query only after the host", u"rtmp://host?app=live", u"", nullptr},
    {"another scheme", u"http://host/live", u"", "Invalid Primary OBQ URL"},
    {"rtmpt with a port and a path", u"rtmpt://host:8080/live", u"", nullptr},
    {"a port that is no number", u"rtmp://host:port/live", u"", "Invalid Primary OBQ URL"},
    {"no backup", u"rtmp://host/live", u"", nullptr},
    {"a backup of another scheme", u"rtmp://host/live", u"rtmps://backup/live", "Invalid Backup OBQ URL"},
    {"a backup without a path", u"rtmp://host/live", u"rtmp://backup", "Invalid Backup OBQ URL"},
    {"two servers", u"rtmp://host/live", u"rtmp://backup:1936/live", nullptr},
    // The console asks for a primary before it looks at the addresses; the window's check refuses it.
    {"both empty", u"", u"", "Invalid Primary OBQ URL"},
};

}  // namespace urltest
