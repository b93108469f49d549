#include "media/framework/ServerUrl.h"

#include <gtest/gtest.h>

#include "platform/win32/WideString.h"

namespace {

TEST(ServerUrlTest, TheAddressesTheConsoleTakes) {
  const struct {
    const char* url;
    bool valid;
  } cases[] = {
      {"rtmp://localhost/live", true},
      {"RTMPT://Host:8080/app/inst", true},
      {"rtmp://user:secret@host:1935/live", true},
      {"rtmp://[::1]:1935/live", true},
      {"rtmp://host?app=live", true},
      {"rtmp://host", false},
      {"rtmp:///live", false},
      {"rtmp://:1935/live", false},
      {"rtmp://host:port/live", false},
      {"rtmp://host:99999/live", false},
      {"rtmp://[::1/live", false},
      {"http://host/live", false},
      {"rtmps://host/live", false},
      {"host/live", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidServerUrl(Utf8ToUtf16(c.url)), c.valid) << c.url;
}

TEST(ServerUrlTest, TheCharactersTheWindowRefusesInAnAddress) {
  const struct {
    const char16_t* url;
    bool refused;
  } cases[] = {
      {u"rtmp://user:pa%20ss@host-1.example_x:1935/live/inst?app=a&b=c;d#frag", false},
      {u"rtmp://[::1]:1935/live~x/!$'()*+,=", false},
      {u"rtmp://host/live stream", true},
      {u"rtmp://host/live\tab", true},
      {u"rtmp://host/li\\ve", true},
      {u"rtmp://host/\"live\"", true},
      {u"rtmp://host/<live>", true},
      {u"rtmp://host/a|b", true},
      {u"rtmp://host/a^b", true},
      {u"rtmp://host/a`b", true},
      {u"rtmp://host/{a}", true},
      {u"rtmp://host/l\u00e9ve", true},
      {u"rtmp://host/a\u007fb", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HasRefusedUrlCharacter(c.url), c.refused) << Utf16ToUtf8(c.url);
}

}  // namespace
