/*
 * Checks the text helpers mostly with tables of input and expected result, chosen at the edges:
 * null and empty text, range bounds, malformed numbers and bytes outside ASCII.
 */
#include "publish/rtmpclient/TextFunctions.h"

#include <gtest/gtest.h>

namespace rtmpclient {
namespace {

// The result points into the given text just behind the prefix, here 8 characters on. Text shorter
// than the prefix and a null on either side give null.
TEST(TextFunctionsTest, SkipPrefixNoCase) {
  const char* text = "RTMPT://x";
  EXPECT_EQ(skipPrefixNoCase(text, "rtmpt://"), text + 8);
  EXPECT_EQ(skipPrefixNoCase("rtmp", "rtmp://"), nullptr);
  EXPECT_EQ(skipPrefixNoCase("rtmp://", "rtmpt://"), nullptr);
  EXPECT_EQ(skipPrefixNoCase(nullptr, "a"), nullptr);
  EXPECT_EQ(skipPrefixNoCase("a", nullptr), nullptr);
  // Only a-z fold: e-acute (0xE9) and its capital (0xC9) stay apart.
  EXPECT_EQ(skipPrefixNoCase("\xC9x", "\xE9"), nullptr);
}

// "[" and "{", like "@" and "`", differ only in bit 0x20, as a letter and its capital do, so
// folding by that bit without a range check would make them equal. Two nulls do not count as
// equal.
TEST(TextFunctionsTest, EqualsNoCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"_Result", "_result", true},   {"onStatus", "ONSTATUS", true}, {"abc", "abcd", false},
      {"", "", true},                 {"\xC9", "\xE9", false},        {"\xE9", "\xE9", true},
      {"[", "{", false},              {"@", "`", false},
  };
  for (const auto& c : cases) EXPECT_EQ(equalsNoCase(c.a, c.b), c.equal) << c.a << " " << c.b;
  EXPECT_FALSE(equalsNoCase(nullptr, "a"));
  EXPECT_FALSE(equalsNoCase(nullptr, nullptr));
}

// Reading stops at the first character that is no digit, and no digits at all give 0.
TEST(TextFunctionsTest, ParseInt) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"1935", 1935}, {"-12x", -12}, {"abc", 0}, {"", 0}, {"-", 0}, {"80/app", 80}, {"007", 7}};
  for (const auto& c : cases) EXPECT_EQ(parseInt(c.text), c.value) << c.text;
}

// Bases 1 and 37 lie just outside 2 to 36 and give empty text. INT64_MIN has no positive
// counterpart in 64 bits, so plain negation would overflow.
TEST(TextFunctionsTest, IntToText) {
  const struct {
    int64_t value;
    int base;
    const char* text;
  } cases[] = {{0, 10, "0"},      {4711, 10, "4711"},    {-42, 10, "-42"}, {255, 16, "ff"},
               {5, 2, "101"},     {35, 36, "z"},         {7, 1, ""},       {7, 37, ""},
               {INT64_MIN, 10, "-9223372036854775808"}};
  for (const auto& c : cases) EXPECT_EQ(IntToText(c.value, c.base), c.text) << c.value << " base " << c.base;
}

TEST(TextFunctionsTest, ByteClasses) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    const int expectedHex = (b >= '0' && b <= '9') ? b - '0'
                            : (b >= 'A' && b <= 'F') ? b - 'A' + 10
                            : (b >= 'a' && b <= 'f') ? b - 'a' + 10
                                                     : -1;
    EXPECT_EQ(hexDigitValue(uint8_t(b)), expectedHex) << b;
    EXPECT_EQ(isAsciiLetter(uint8_t(b)), (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) << b;
    EXPECT_FALSE(isLeadByte(uint8_t(b))) << b;  // UTF-8 has no double-byte lead bytes
  }
}

// Each private range is tested at its first and last address and just outside. The text must be
// exactly four numbers up to 255, and loopback is not private.
TEST(TextFunctionsTest, IsPrivateIPv4AtItsBounds) {
  const struct {
    const char* text;
    bool isPrivate;
  } cases[] = {
      {"10.0.0.0", true},        {"10.255.255.255", true}, {"9.255.255.255", false}, {"11.0.0.0", false},
      {"172.16.0.0", true},      {"172.31.255.255", true}, {"172.15.255.255", false}, {"172.32.0.1", false},
      {"192.168.0.0", true},     {"192.168.255.255", true}, {"192.167.1.1", false},  {"192.169.1.1", false},
      {"192.168.1.1x", false},   {"192.168.1", false},      {"192.168.1.1.1", false}, {"10.0.0.256", false},
      {"10..0.0", false},        {"", false},               {"127.0.0.1", false},     {"10.0.0.1 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPrivateIPv4(c.text), c.isPrivate) << c.text;
  EXPECT_FALSE(isPrivateIPv4(nullptr));
}

// The copy belongs to the caller, who frees it with delete[].
TEST(TextFunctionsTest, DupString) {
  EXPECT_EQ(dupString(nullptr), nullptr);
  const char* text = "abc";
  char* copy = dupString(text);
  EXPECT_NE(copy, text);
  EXPECT_STREQ(copy, "abc");
  delete[] copy;
}

}  // namespace
}  // namespace rtmpclient
