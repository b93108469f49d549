/*
 * Checks GUID text, comparison, hashing and type lookup. One constant, parsed from braced text, is
 * compared field by field, printed, parsed back from lower case and then reused as the comparison
 * value; malformed texts go through both string parsers.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

struct ISample;
LV_DECLARE_UUID(ISample, "{1AE4153A-FCA3-11DA-97E8-00508DEF94A4}");

namespace {

constexpr GUID kCrop = GuidFromText("{7086804A-C344-11DA-97A9-00508DEF94A4}");

TEST(Guid, ParsesAndPrintsTheBracedForm) {
  EXPECT_EQ(kCrop.Data1, 0x7086804Au);
  EXPECT_EQ(kCrop.Data2, 0xC344);
  EXPECT_EQ(kCrop.Data3, 0x11DA);
  EXPECT_EQ(kCrop.Data4[0], 0x97);
  EXPECT_EQ(kCrop.Data4[7], 0xA4);
  // Braced text is 38 characters, so 39 with the terminator: a count of 38 yields 0, while 39
  // succeeds and returns 39, terminator included.
  char16_t text[39];
  EXPECT_EQ(StringFromGUID2(kCrop, text, 38), 0) << "no room for the terminator";
  ASSERT_EQ(StringFromGUID2(kCrop, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{7086804A-C344-11DA-97A9-00508DEF94A4}");

  CLSID parsed{};
  EXPECT_EQ(CLSIDFromString(u"{7086804a-c344-11da-97a9-00508def94a4}", &parsed), NOERROR);
  EXPECT_EQ(parsed, kCrop);
}

TEST(Guid, RefusesMalformedText) {
  const char16_t* bad[] = {u"", u"7086804A-C344-11DA-97A9-00508DEF94A4", u"{7086804A-C344-11DA-97A9-00508DEF94A}",
                           u"{7086804A-C344-11DA-97A9X00508DEF94A4}", u"{7086804G-C344-11DA-97A9-00508DEF94A4}",
                           u"{7086804A-C344-11DA-97A9-00508DEF94A4}x"};
  for (const char16_t* text : bad) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
    IID iid{};
    EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
  }
}

TEST(Guid, ComparesHashesAndMapsTypes) {
  GUID other = kCrop;
  EXPECT_TRUE(IsEqualGUID(other, kCrop));
  // Flips the lowest bit of the last byte, 0xA4 to 0xA5, so a comparison that skipped the tail
  // would fail here.
  other.Data4[7] ^= 1;
  EXPECT_FALSE(IsEqualGUID(other, kCrop));
  EXPECT_FALSE(IsEqualGUID(GUID_NULL, kCrop));
  // The repeated kCrop collapses, so four entries leave three.
  std::unordered_set<GUID> set{kCrop, other, GUID_NULL, kCrop};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(uuidof<ISample>(), GuidFromText("{1AE4153A-FCA3-11DA-97E8-00508DEF94A4}"));
}

}  // namespace
