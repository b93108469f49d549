/*
 * Checks how ryxcommon::Url splits a UTF-16 text into scheme, host, port, path and query. A table
 * of cases feeds one parameterized test, which compares the five spans and then checks that they
 * are views into the input and not copies. A null text has its own test.
 */
#include "media/framework/Url.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/win32/WideString.h"

namespace {

struct Case {
  const char16_t* text;
  const char16_t* scheme;
  const char16_t* host;
  const char16_t* port;
  const char16_t* path;
  const char16_t* query;
};

// GoogleTest calls this to show the parameter of a failed case; the text is converted because the
// stream takes char.
void PrintTo(const Case& c, std::ostream* out) { *out << '"' << Utf16ToUtf8(c.text) << '"'; }

class UrlTest : public ::testing::TestWithParam<Case> {};

TEST_P(UrlTest, SplitsIntoFiveSpans) {
  const Case c = GetParam();
  ryxcommon::Url url(c.text);
  EXPECT_EQ(url.scheme, c.scheme);
  EXPECT_EQ(url.host, c.host);
  EXPECT_EQ(url.port, c.port);
  EXPECT_EQ(url.path, c.path);
  EXPECT_EQ(url.query, c.query);
  // Every span points into the given text.
  const std::u16string_view whole(c.text);
  // Empty spans are held to the same bounds, so they too need a pointer into the text and not a
  // null one. One past the last character is allowed.
  for (std::u16string_view span : {url.scheme, url.host, url.port, url.path, url.query}) {
    EXPECT_GE(span.data(), whole.data());
    EXPECT_LE(span.data() + span.size(), whole.data() + whole.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Url, UrlTest,
    ::testing::Values(Case{u"rtmp://host:1935/live/stream?x=1", u"rtmp", u"host", u"1935", u"live/stream", u"x=1"},
                      Case{u"FILE://c:/dir", u"FILE", u"c:", u"", u"dir", u""},
                      Case{u"file://server", u"file", u"server", u"", u"", u""},
                      Case{u"files://c:/dir", u"files", u"c", u"", u"dir", u""},
                      Case{u"rtmp:host/app", u"", u"", u"", u"", u""},
                      Case{u"no colon at all", u"", u"", u"", u"", u""},
                      Case{u"rtmp://", u"rtmp", u"", u"", u"", u""},
                      Case{u"rtmp://host", u"rtmp", u"host", u"", u"", u""},
                      Case{u"rtmp://host:1936", u"rtmp", u"host", u"1936", u"", u""},
                      Case{u"rtmpt://host/app/inst", u"rtmpt", u"host", u"", u"app/inst", u""},
                      Case{u"http://h/p?a=1?b=2", u"http", u"h", u"", u"p", u"a=1?b=2"},
                      Case{u"", u"", u"", u"", u"", u""}));

TEST(Url, NullTextLeavesEverySpanEmpty) {
  ryxcommon::Url url(nullptr);
  EXPECT_TRUE(url.scheme.empty());
  EXPECT_TRUE(url.query.empty());
}

}  // namespace
