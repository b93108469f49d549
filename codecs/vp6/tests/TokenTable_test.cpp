/*
 * Builds the table, then looks up values at the category edges and compares token and extra bits.
 */
#include "codecs/vp6/TokenTable.h"

#include <gtest/gtest.h>

namespace vp6 {
namespace {

struct TokenCase {
  int value;
  int token;
  int extra;
};

TEST(TokenTable, ValuesMapToTheirCategoryAndExtraBits) {
  BuildTokenTable();
  // From token 5 up, extra is the offset from the category's first value, doubled, plus 1 for a
  // negative: -66 lies 31 past 35, so 31 * 2 + 1 = 63.
  const TokenCase cases[] = {
      {0, 0, 0},     {1, 1, 0},        {-1, 1, 1},       {4, 4, 0},       {-4, 4, 1},
      {5, 5, 0},     {6, 5, 2},        {-6, 5, 3},       {7, 6, 0},       {10, 6, 6},
      {11, 7, 0},    {18, 7, 14},      {19, 8, 0},       {34, 8, 30},     {35, 9, 0},
      {-66, 9, 63},  {67, 10, 0},      {-67, 10, 1},     {2046, 10, 3958}, {-2048, 10, 3963},
      {2047, 0, 0},  // the last entry is left unfilled
  };
  for (const auto& c : cases) {
    const TokenEntry& entry = ValueToToken(c.value);
    EXPECT_EQ(entry.token, c.token) << c.value;
    EXPECT_EQ(entry.extra, c.extra) << c.value;
  }
}

}  // namespace
}  // namespace vp6
