/*
 * Checks bounded formatting of narrow and wide text, and the reading of integers from wide text.
 * The two variadic helpers turn literal arguments into the va_list that the formatting functions
 * take.
 */
#include "media/framework/StringFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

int Format(char* buffer, std::size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = ryxcommon::FormatString(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

int FormatWide(char16_t* buffer, std::size_t size, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = ryxcommon::FormatWideString(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

TEST(StringFormat, CutsOutputToFitWithItsTerminator) {
  char narrow[8];
  EXPECT_EQ(Format(narrow, sizeof narrow, "%s=%d", "ab", 12), 5);
  EXPECT_STREQ(narrow, "ab=12");
  // The full text has 12 characters; 8 bytes hold 7 of them and the terminator, so the result is
  // -1 and the cut text is still terminated.
  EXPECT_EQ(Format(narrow, sizeof narrow, "%s=%d", "abcdef", 12345), -1);
  EXPECT_STREQ(narrow, "abcdef=");
  EXPECT_EQ(Format(narrow, 0, "x"), -1);

  char16_t wide[6];
  EXPECT_EQ(FormatWide(wide, 6, u"%ls%d", u"id", 7), 3);
  EXPECT_EQ(std::u16string(wide), u"id7");
  EXPECT_EQ(FormatWide(wide, 6, u"%s-%s", u"abc", u"def"), -1);
  EXPECT_EQ(std::u16string(wide), u"abc-d");
}

// Leading white space and one sign are taken, reading stops at the first other character, and
// values outside the int range end at its nearest limit.
TEST(StringFormat, WideToIntReadsLikeWtoi) {
  struct Case {
    const char16_t* text;
    int value;
  } cases[] = {{u"42", 42},          {u"  -17x", -17},        {u"+8", 8},       {u"abc", 0}, {u"", 0},
               {u"\t\n 5", 5},       {u"2147483647", INT_MAX}, {u"99999999999", INT_MAX},
               {u"-2147483648", INT_MIN}, {u"-99999999999", INT_MIN}, {u"- 3", 0}};
  for (const Case& c : cases) EXPECT_EQ(ryxcommon::WideToInt(c.text), c.value);
  EXPECT_EQ(ryxcommon::WideToInt(nullptr), 0);
  EXPECT_EQ(ryxcommon::Fabs(-2.5), 2.5);
}

}  // namespace
