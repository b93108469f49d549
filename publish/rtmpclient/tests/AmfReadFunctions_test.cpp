/*
 * Checks the functions that walk AMF0 values directly in a buffer, without building objects. The
 * typed readers look at the next marker and consume the value only if it fits, so a caller can try
 * one after another and fall back on skipValue. That function returns the marker it passed, or 9
 * when no whole value could be read.
 */
#include "publish/rtmpclient/AmfReadFunctions.h"

#include <gtest/gtest.h>

#include "publish/rtmpclient/tests/AmfBytes.h"

namespace rtmpclient {
namespace {

// 0x4072E0... is 256 × 1.1796875 = 302. Trying to read at the very end fails without setting the
// overrun flag, so running out of values differs from a value cut short.
TEST(AmfReadFunctionsTest, ReadNumberValue) {
  const Bytes bytes{0x00, 0x40, 0x72, 0xE0, 0, 0, 0, 0, 0};
  AmfBuffer buffer(bytes.data(), int32_t(bytes.size()));
  uint32_t value = 0;
  EXPECT_TRUE(readNumberValue(buffer, value));
  EXPECT_EQ(value, 302u);
  EXPECT_EQ(buffer.position(), 9);
  EXPECT_FALSE(readNumberValue(buffer, value));  // at the end
  EXPECT_FALSE(buffer.overrun());
}

// A failed read must leave the position alone, or the next reader would start in the middle of a
// value. Here the number reader refuses the string at 0, and the string reader then takes it.
TEST(AmfReadFunctionsTest, ReadersLeaveOtherMarkersUnread) {
  const Bytes bytes = amfString("_result") + amfNumber(1) + Bytes{5};
  AmfBuffer buffer(bytes.data(), int32_t(bytes.size()));
  uint32_t number = 0;
  PyrelString name;
  EXPECT_FALSE(readNumberValue(buffer, number));
  EXPECT_EQ(buffer.position(), 0);
  EXPECT_TRUE(readStringValue(buffer, name));
  EXPECT_STREQ(name.c_str(), "_result");
  EXPECT_FALSE(readStringValue(buffer, name));
  EXPECT_TRUE(readNumberValue(buffer, number));
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(skipValue(buffer), 5);
  EXPECT_EQ(skipValue(buffer), 9);  // nothing left
}

TEST(AmfReadFunctionsTest, ReadStringValueTakesLongStrings) {
  const Bytes bytes{12, 0, 0, 0, 2, 'o', 'k'};
  AmfBuffer buffer(bytes.data(), int32_t(bytes.size()));
  PyrelString s;
  EXPECT_TRUE(readStringValue(buffer, s));
  EXPECT_STREQ(s.c_str(), "ok");
}

// The nested object checks that the inner end marker does not also end the outer object, and the
// ECMA array that its claimed count of 9 is ignored.
TEST(AmfReadFunctionsTest, SkipValueConsumesExactlyOneValue) {
  const struct {
    Bytes value;
    int marker;
  } cases[] = {
      {amfNumber(1), 0},
      {{1, 1}, 1},
      {amfString("abc"), 2},
      {{7, 0, 3}, 7},
      {Bytes{11} + Bytes(10, 0), 11},
      {{12, 0, 0, 0, 1, 'x'}, 12},
      {{15, 0, 0, 0, 0}, 15},
      {Bytes{3} + u16text("a") + amfNumber(1) + u16text("o") + Bytes{3} + kObjectEnd + kObjectEnd, 3},
      {Bytes{8, 0, 0, 0, 9} + u16text("k") + amfString("v") + kObjectEnd, 8},
      {Bytes{16} + u16text("Point") + u16text("x") + amfNumber(1) + kObjectEnd, 16},
      {Bytes{10, 0, 0, 0, 2} + amfNumber(1) + amfString("s"), 10},
      {{5}, 5},
      {{6}, 6},
  };
  for (const auto& c : cases) {
    const Bytes bytes = c.value + Bytes{5};  // a trailing null shows where the skip stopped
    AmfBuffer buffer(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(skipValue(buffer), c.marker);
    EXPECT_EQ(buffer.position(), int64_t(c.value.size())) << c.marker;
    EXPECT_FALSE(buffer.overrun());
  }
}

// The three inputs are 100,000 nested objects, a count of 4,294,967,295 with two nulls behind it,
// and a number with one of its eight bytes. Each must give 9, not the marker of its outer value.
TEST(AmfReadFunctionsTest, SkipValueEndsAtOnceOnHostileInput) {
  Bytes deep{3};
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0, 1, 'a', 3});
  const Bytes strict{10, 0xFF, 0xFF, 0xFF, 0xFF, 5, 5};
  const Bytes truncated = Bytes{3} + u16text("a") + Bytes{0, 0x3F};
  for (const Bytes* bytes : std::initializer_list<const Bytes*>{&deep, &strict, &truncated}) {
    AmfBuffer buffer(bytes->data(), int32_t(bytes->size()));
    EXPECT_EQ(skipValue(buffer), 9);
  }
}

}  // namespace
}  // namespace rtmpclient
