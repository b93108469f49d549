/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, including malformed input,
 * and the case-blind compares.
 */
#include "platform/win32/WideString.h"

#include <gtest/gtest.h>

namespace {

TEST(WideString, RoundTripsEveryPlaneThroughUtf8) {
  // Characters of one to four UTF-8 bytes; the four-byte one is a surrogate pair in UTF-16.
  const std::u16string text = u"A\u00E9\u20AC\U0001F600z";
  const std::string utf8 = Utf16ToUtf8(text);
  EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(Utf8ToUtf16(utf8), text);
  // The explicit length keeps the text after the embedded zero.
  EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(WideString, MalformedInputBecomesReplacementCharacters) {
  // In these rows each byte that fits no valid sequence gives one U+FFFD, and the letters around
  // it survive.
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\xC3", u"\uFFFD"},                  // cut sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80x", u"\uFFFD\uFFFD\uFFFD\uFFFDx"},  // past U+10FFFF
      {"a\xFF" "b", u"a\uFFFDb"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  // A high surrogate without its partner becomes U+FFFD, EF BF BD in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(WideString, CaseBlindCompareFoldsAsciiLetters) {
  EXPECT_EQ(_wcsicmp(u"FILE", u"file"), 0);
  EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
  EXPECT_GT(_wcsicmp(u"abcd", u"ABC"), 0);
  EXPECT_NE(_wcsicmp(u"\u00C9", u"\u00E9"), 0) << "the C locale folds A-Z only";
  // The first four letters match; x and Y count only with a limit of 5.
  EXPECT_EQ(_wcsnicmp(u"RTMPx", u"rtmpY", 4), 0);
  EXPECT_NE(_wcsnicmp(u"RTMPx", u"rtmpY", 5), 0);
}

}  // namespace
