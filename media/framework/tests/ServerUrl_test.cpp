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

}  // namespace
