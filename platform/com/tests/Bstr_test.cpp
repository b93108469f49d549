/*
 * Tests BSTR allocation, length bookkeeping and null handling, then the clearing of an integer
 * VARIANT.
 */
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/Variant.h"

namespace {

TEST(Bstr, KeepsItsLengthInTheByteCountPrefix) {
  BSTR text = SysAllocString(u"Graph.Run");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 9u);
  // Nine UTF-16 characters make 18 bytes; the prefix in the four bytes before the text holds that
  // byte count, without the terminator.
  EXPECT_EQ(SysStringByteLen(text), 18u);
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, 4);
  EXPECT_EQ(prefix, 18u);
  EXPECT_EQ(text[9], u'\0');
  SysFreeString(text);
}

TEST(Bstr, HoldsEmbeddedZeros) {
  const char16_t data[] = {u'a', 0, u'b', 0};
  // The explicit length of 3 keeps the zero in the middle; a scan for the terminator would stop
  // after one character.
  BSTR text = SysAllocStringLen(data, 3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(text[2], u'b');
  EXPECT_EQ(text[3], u'\0');
  SysFreeString(text);
}

TEST(Bstr, NullAndUninitialisedForms) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  BSTR zeros = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(SysStringLen(zeros), 4u);
  // Index 4 is included on purpose: it is the terminator after the four zeroed characters.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(zeros[i], u'\0');
  SysFreeString(zeros);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr) << "an empty string is not a null BSTR";
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
  // 0x80000000 characters of two bytes are 2^32 bytes, one more than the 32-bit prefix can hold.
  EXPECT_EQ(SysAllocStringLen(u"", 0x80000000u), nullptr) << "the byte count would not fit 32 bits";
}

TEST(Variant, HoldsA32BitIntegerAndClearsToEmpty) {
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(value.vt, VT_EMPTY);
  value.vt = VT_I4;
  // lVal shares storage with bstrVal, so clearing must check the tag before it frees anything.
  value.lVal = -5;
  EXPECT_EQ(VariantClear(&value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

}  // namespace
