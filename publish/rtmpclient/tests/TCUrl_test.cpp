/*
 * Runs a table of URLs through TCUrl and compares host, port and path with the expected parts, and
 * text() with the unchanged input.
 */
#include "publish/rtmpclient/TCUrl.h"

#include <gtest/gtest.h>

namespace rtmpclient {
namespace {

TEST(TCUrlTest, SplitsHostPortAndPath) {
  const struct {
    const char* url;
    const char* host;
    // Without a port, the rtmp schemes give -1 and other input 80; a port that is no number gives
    // 0.
    int32_t port;
    // A drive path turns "C|" into "C:" and ends at a malformed escape: "/x%zz/y" leaves "C:\x".
    const char* path;
  } cases[] = {
      {"rtmp://h:1936/live/inst", "h", 1936, "/live/inst"},
      {"rtmpt://[2001:db8::1]/app", "2001:db8::1", -1, "/app"},
      {"rtmp://[::1]:1940/app", "::1", 1940, "/app"},
      {"rtmp://h", "h", -1, ""},
      {"rtmp://h:abc/app", "h", 0, "/app"},
      {"rtmp://h:1935", "h", 1935, ""},
      {"RTMPS://Host/a?b#c", "Host", -1, "/a?b#c"},
      {"http://example.test/x", "example.test", 80, "/x"},
      {"https://example.test:8443/x", "example.test", 8443, "/x"},
      {"ftp://example.test", "example.test", 80, ""},
      {"rtmp://a:1:2/x", "a:1", 2, "/x"},  // the last colon holds the port
      {"file:///C|/media/a%20b.flv", "", 80, "C:\\media\\a b.flv"},
      {"file:///C|/x%4", "", 80, "C:\\x"},
      {"file:///C|/x%zz/y", "", 80, "C:\\x"},
      {"file:///C|/a|b", "", 80, "C:\\a|b"},
      {"file://srv/share", "", 80, "srv\\share"},
      {"live/inst", "", 80, "live/inst"},
      {"//files.example.test/share/a", "files.example.test", 80, "/share/a"},
      {"\\\\files.example.test\\share", "files.example.test", 80, "\\share"},
      {"//10.1.2.3/share", "", 80, "//10.1.2.3/share"},
      {"//server/share", "", 80, "//server/share"},
      {"///a.b/c", "a.b", 80, "/c"},
      {"//", "", 80, "//"},
  };
  for (const auto& c : cases) {
    const TCUrl url(c.url);
    EXPECT_STREQ(url.host().c_str(), c.host) << c.url;
    EXPECT_EQ(url.port(), c.port) << c.url;
    EXPECT_STREQ(url.path().c_str(), c.path) << c.url;
    EXPECT_STREQ(url.text().c_str(), c.url);
  }
}

}  // namespace
}  // namespace rtmpclient
