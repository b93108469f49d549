/*
 * Checks how number texts become ints, with values that do not fit held at the nearest limit, and
 * how the closest list entry is chosen.
 */
#include "profile/ValidatorNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/win32/WideString.h"

namespace {

struct ValueCase {
  const char16_t* text;
  bool fits;
  int value;
};

TEST(IntegerValue, DigitStringsBeyond32BitsDoNotFit) {
  const ValueCase cases[] = {
      {u"12.7", true, 12},
      {u"2147483647", true, INT_MAX},
      {u"-2147483648", true, INT_MIN},
      {u"2147483648", false, INT_MAX},
      {u"99999999999999999999", false, INT_MAX},
      {u"-99999999999999999999", false, INT_MIN},
      {u"  -42x", true, -42},
      {u"", true, 0},
      {u"abc", true, 0},
  };
  for (const auto& c : cases) {
    // A start value that no case expects, so the empty text and abc prove that 0 is written.
    int value = 7;
    EXPECT_EQ(IntegerValue(c.text, value), c.fits) << Utf16ToUtf8(c.text);
    EXPECT_EQ(value, c.value) << Utf16ToUtf8(c.text);
  }
}

TEST(NearestInList, FirstOfEqualDistancesAndTheFallback) {
  // 19 is 1 away from both entries and the earlier one wins. The fallback serves the empty list.
  // Below, 16000 is 4975 from 11025 but 6050 from 22050.
  const std::vector<int> rates{20, 18};
  EXPECT_EQ(NearestInList(rates, 19, 48), 20);
  EXPECT_EQ(NearestInList(rates, 17, 48), 18);
  EXPECT_EQ(NearestInList({}, 17, 48), 48);
  const std::vector<int> sampleRates{44100, 22050, 11025};
  EXPECT_EQ(NearestInList(sampleRates, 16000, 22050), 11025);
}

}  // namespace
