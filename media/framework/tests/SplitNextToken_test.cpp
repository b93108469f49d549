/*
 * Checks how a caller walks a text token by token: the position passed by reference moves past
 * each token and its separators, and becomes -1 once the text is used up.
 */
#include "media/framework/SplitNextToken.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every token from position 0 until the position becomes -1.
std::vector<std::u16string> AllTokens(const std::u16string& text, char16_t separator) {
  // The cap of 100 tokens ends the loop even if the position never reaches -1, so that shows as a
  // failed comparison, not a hang.
  std::vector<std::u16string> tokens;
  int position = 0;
  while (position != -1 && tokens.size() < 100) tokens.push_back(SplitNextToken(text, separator, position));
  return tokens;
}

TEST(SplitNextToken, SplitsAtSeparatorsSkippingRunsOfThem) {
  using Tokens = std::vector<std::u16string>;
  EXPECT_EQ(AllTokens(u"Audio\\Filler", u'\\'), (Tokens{u"Audio", u"Filler"}));
  EXPECT_EQ(AllTokens(u"a\\\\b", u'\\'), (Tokens{u"a", u"b"}));
  EXPECT_EQ(AllTokens(u"\\\\lead", u'\\'), (Tokens{u"lead"}));
  EXPECT_EQ(AllTokens(u"tail\\", u'\\'), (Tokens{u"tail", u""})) << "a trailing separator gives a last empty token";
  EXPECT_EQ(AllTokens(u"single", u'\\'), (Tokens{u"single"}));
  EXPECT_EQ(AllTokens(u"", u'\\'), (Tokens{u""}));
}

TEST(SplitNextToken, PositionMinusOneYieldsEmptyAndStays) {
  int position = -1;
  EXPECT_EQ(SplitNextToken(u"a/b", u'/', position), u"");
  EXPECT_EQ(position, -1);
  position = 2;
  // Reading starts at index 2, the separator at 3 is passed, and the next token begins at 4.
  EXPECT_EQ(SplitNextToken(u"a/b/c", u'/', position), u"b");
  EXPECT_EQ(position, 4);
  position = 50;
  EXPECT_EQ(SplitNextToken(u"a/b", u'/', position), u"") << "a position past the end reads as the end";
  EXPECT_EQ(position, -1);
}

}  // namespace
