/*
 * Compares FormatUtf16 and the bounded _snwprintf_s with the results of the Windows wide printf,
 * where %s takes UTF-16 text and %ld is 32 bits wide on each platform.
 */
#include "platform/win32/WideFormat.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(WideFormat, ConversionsFollowTheWindowsWidePrintf) {
  const char16_t wide[] = u"w\u00E9";
  EXPECT_EQ(FormatUtf16(u"%d|%5d|%-4d|%05d", -12, 34, 5, 6), u"-12|   34|5   |00006");
  EXPECT_EQ(FormatUtf16(u"%u %x %X %o", 4000000000u, 255u, 255u, 8u), u"4000000000 ff FF 10");
  EXPECT_EQ(FormatUtf16(u"%ld %lu", static_cast<std::int32_t>(-7), static_cast<std::uint32_t>(7)), u"-7 7");
  // -1 * 2^40 does not fit in 32 bits, so a conversion that drops the upper half would show.
  EXPECT_EQ(FormatUtf16(u"%I64d %lld %zu", static_cast<long long>(-1) << 40, 3ll, static_cast<std::size_t>(9)),
            u"-1099511627776 3 9");
  // h keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(FormatUtf16(u"%hd %hu", 70000, 70000), u"4464 4464");
  EXPECT_EQ(FormatUtf16(u"%.2f %g %e", 3.14159, 0.5, 1000.0), u"3.14 0.5 1.000000e+03");
  // %s and %ls take wide text, %hs and %S narrow text; the bytes C3 A9 are read as UTF-8 and give
  // one character.
  EXPECT_EQ(FormatUtf16(u"[%s] [%ls] [%hs] [%S]", wide, wide, "n\xC3\xA9", "8"), u"[w\u00E9] [w\u00E9] [n\u00E9] [8]");
  // The precision cuts "abc" to two characters before the width pads it to four; * takes its
  // width, 3, from the arguments.
  EXPECT_EQ(FormatUtf16(u"[%6s] [%-4.2s] [%*d]", u"ab", u"abc", 3, 1), u"[    ab] [ab  ] [  1]");
  EXPECT_EQ(FormatUtf16(u"%c%hc%C%%", u'\u00E9', 'a', 'b'), u"\u00E9ab%");
  EXPECT_EQ(FormatUtf16(u"%s %hs", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
            u"(null) (null)");
  EXPECT_EQ(FormatUtf16(u"%p", reinterpret_cast<void*>(0xABCDEF)), u"0000000000ABCDEF");
  EXPECT_EQ(FormatUtf16(u"%x:", static_cast<int>(0x80004005)), u"80004005:");
  EXPECT_EQ(FormatUtf16(u"%600d", 1).size(), 600u) << "wide fields are not cut";
}

TEST(WideFormat, BoundedFormsCutAndReportMinusOne) {
  char16_t buffer[6];
  // Five digits and the terminator just fill the six units.
  EXPECT_EQ(_snwprintf_s(buffer, 6, _TRUNCATE, u"%d", 12345), 5);
  EXPECT_EQ(std::u16string(buffer), u"12345");
  EXPECT_EQ(_snwprintf_s(buffer, 6, _TRUNCATE, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string(buffer), u"12345");
  // A count of 2 stops after "ab", and the cut is reported as -1.
  EXPECT_EQ(_snwprintf_s(buffer, 6, 2, u"abc"), -1);
  EXPECT_EQ(std::u16string(buffer), u"ab");
  // The count allows all eight characters, but they do not fit in six units.
  EXPECT_EQ(_snwprintf_s(buffer, 6, 10, u"abcdefgh"), -1);
  EXPECT_EQ(std::u16string(buffer), u"") << "an output that does not fit without _TRUNCATE leaves nothing";
  EXPECT_EQ(_snwprintf_s(nullptr, 6, _TRUNCATE, u"x"), -1);
  EXPECT_EQ(_snwprintf_s(buffer, 0, _TRUNCATE, u"x"), -1);
}

}  // namespace
