/*
 * Checks the text helpers for splitting, replacing, case folding, stream names, metadata keys and
 * number reading, plus a squared distance that is held within the int range. Most tests run a
 * table of inputs, and print the failing input as UTF-8.
 */
#include "media/framework/TextFunctions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/win32/WideString.h"

namespace {

using Pieces = std::vector<std::u16string>;

struct SplitCase {
  const char16_t* text;
  bool found;
  Pieces pieces;
};

TEST(SplitString, CutsAtTheFirstCharacterOfTheSeparator) {
  const SplitCase cases[] = {
      {u"a;;b;", true, {u"a", u"", u"b"}},
      {u"abc", false, {u"kept"}},
      {u";a", true, {u"", u"a"}},
      {u"a;b", true, {u"a", u"b"}},
      {u";", true, {u""}},
  };
  for (const auto& c : cases) {
    Pieces list{u"kept"};
    EXPECT_EQ(SplitString(c.text, u";", list), c.found) << Utf16ToUtf8(c.text);
    // A successful split appends to what the list already held. Without a separator the list stays
    // as it was, so that row's pieces are the whole expected list. In \"a;;b;\" the empty piece in
    // the middle is kept, while nothing is added after the last separator.
    Pieces expected = c.found ? Pieces{u"kept"} : Pieces{};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(list, expected) << Utf16ToUtf8(c.text);
  }
  Pieces list;
  EXPECT_TRUE(SplitString(u"a;b,c", u";,", list)) << "only the first character separates";
  EXPECT_EQ(list, (Pieces{u"a", u"b,c"}));
}

TEST(ReplaceAll, ScansOnAfterEachReplacement) {
  std::u16string text = u"live_%i_%i";
  ReplaceAll(text, u"%i", u"7");
  EXPECT_EQ(text, u"live_7_7");
  text = u"aaa";
  ReplaceAll(text, u"a", u"aa");
  // Each of the three letters is doubled once, giving six; searching the inserted text again would
  // never end.
  EXPECT_EQ(text, u"aaaaaa") << "inserted text is not searched again";
  text = u"abc";
  // An empty search text leaves the string unchanged.
  ReplaceAll(text, u"", u"x");
  EXPECT_EQ(text, u"abc");
}

TEST(TextBeforeSeparator, PrefixOfAStreamName) {
  std::u16string out = u"old";
  EXPECT_TRUE(TextBeforeSeparator(out, u"mp4:cam", u":"));
  EXPECT_EQ(out, u"mp4");
  // Without a separator the output is cleared, so the earlier \"mp4\" does not survive a failed
  // call.
  EXPECT_FALSE(TextBeforeSeparator(out, u"cam", u":"));
  EXPECT_EQ(out, u"");
}

TEST(StringEqualsNoCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(StringEqualsNoCase(u"VP6", u"vp6"));
  EXPECT_TRUE(StringEqualsNoCase(u"", u""));
  EXPECT_FALSE(StringEqualsNoCase(u"\u00c9t\u00e9", u"\u00e9t\u00e9")) << "accented letters compare as they are";
  EXPECT_FALSE(StringEqualsNoCase(u"vp6", u"vp6 "));
  std::u16string text = u"\u00c9TE Zz";
  ToLowerInPlace(text);
  EXPECT_EQ(text, u"\u00c9te zz");
}

struct StreamNameCase {
  const char16_t* name;
  bool valid;
};

// A colon is accepted once, and the text before it must be one of the prefixes, ignoring case. So
// \"cam:\" fails because cam is no prefix, \":cam\" because its prefix is empty, and \"mp4:a:b\"
// because of the second colon.
TEST(IsValidStreamName, CharactersAndPrefixes) {
  const std::vector<std::u16string> prefixes{u"flv", u"mp4", u"raw"};
  const StreamNameCase cases[] = {
      {u"live/cam?token=1", true}, {u"MP4:cam", true},   {u"mp4:cam?x", true},   {u"wmv:cam", false},
      {u"cam:", false},            {u"mp4:a:b", false},   {u"a\\b", false},       {u"a*b", false},
      {u"a<b", false},             {u"a>b", false},       {u"a|b", false},        {u"a\"b", false},
      {u"cam", true},              {u":cam", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidStreamName(c.name, prefixes), c.valid) << Utf16ToUtf8(c.name);
}

TEST(StandardMetadataKeys, TheEighteenKeysIgnoringCase) {
  const char16_t* keys[] = {u"creationdate",  u"duration",      u"lastkeyframetimestamp", u"lasttimestamp",
                            u"presetname",    u"videodevice",   u"framerate",             u"width",
                            u"height",        u"videocodecid",  u"videodatarate",         u"videokeyframe_frequency",
                            u"audiodevice",   u"audiosamplerate", u"audiochannels",       u"audioinputvolume",
                            u"audiocodecid",  u"audiodatarate"};
  for (const char16_t* key : keys) EXPECT_TRUE(StandardMetadataKeys(key)) << Utf16ToUtf8(key);
  EXPECT_TRUE(StandardMetadataKeys(u"Width"));
  EXPECT_FALSE(StandardMetadataKeys(u"author"));
  // A key must match as a whole; beginning with a known key is not enough.
  EXPECT_FALSE(StandardMetadataKeys(u"widths"));
}

struct IntCase {
  const char16_t* text;
  bool accepted;
  int value;
};

TEST(StringToInt, AcceptsDigitsSignsAndDots) {
  const IntCase cases[] = {
      {u"12.7", true, 12},          {u"-5", true, -5},      {u"1a", false, 99},  {u"", true, 0},
      {u"99999999999999999999", true, INT_MAX},            {u"-99999999999999999999", true, INT_MIN},
      {u" 5", false, 99},           {u"--5", true, 0},
  };
  for (const auto& c : cases) {
    // The starting value 99 shows whether the output was written: rejected text leaves it alone,
    // while accepted text stores a number, 0 for an empty string. \"--5\" passes because its
    // characters are allowed, but reads as 0.
    int value = 99;
    EXPECT_EQ(StringToInt(c.text, value), c.accepted) << Utf16ToUtf8(c.text);
    EXPECT_EQ(value, c.value) << Utf16ToUtf8(c.text);
  }
}

TEST(StringToNarrow, IsUtf8) {
  EXPECT_EQ(StringToNarrow(u"\u00e9"), "\xc3\xa9");
  EXPECT_EQ(Utf8ToUtf16(StringToNarrow(u"Cam\u00e9ra \u65e5")), u"Cam\u00e9ra \u65e5");
}

TEST(SquaredDistance, SmallValuesAndTheIntRange) {
  EXPECT_EQ(SquaredDistance(0, 0, 3, 4), 25);
  // 25950 squared is 673402500, which still fits an int; the next two cases do not fit and end at
  // INT_MAX.
  EXPECT_EQ(SquaredDistance(22050, 0, 48000, 0), 25950 * 25950);
  EXPECT_EQ(SquaredDistance(0, 0, INT_MAX, 0), INT_MAX) << "no wrap to a small or negative distance";
  EXPECT_EQ(SquaredDistance(INT_MIN, INT_MIN, INT_MAX, INT_MAX), INT_MAX);
  // The differences are 1.5 and 2, so the sum is 2.25 + 4.
  EXPECT_DOUBLE_EQ(SquaredDistanceF(0.5, 0, 2, 2), 6.25);
}

}  // namespace
