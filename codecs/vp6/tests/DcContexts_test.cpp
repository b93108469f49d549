/*
 * Checks how a block's DC level is predicted from its left and above neighbours, and how the
 * stored neighbour entries are written and reset. The first test calls the predictor on literal
 * entries; the second writes through one block's entries and reads them back through others that
 * share them.
 */
#include "codecs/vp6/DcContexts.h"

#include <gtest/gtest.h>

namespace vp6 {
namespace {

struct PredictionCase {
  const char* name;
  DcContextEntry left, above;
  int type;
  int expected;
};

// The last number of an entry is its level: -3 and 0 halve to -1, 5 and 2 to 3.
TEST(DcContexts, PredictsFromTheNeighboursOfTheSameReference) {
  const std::int16_t lastDc[3] = {7, 11, 13};
  const PredictionCase cases[] = {
      {"both match: mean toward zero", {0, 1, -3}, {0, 1, 0}, 1, -1},
      {"both match, positive", {0, 2, 5}, {0, 2, 2}, 2, 3},
      {"left only", {0, 0, 9}, {0, 1, 4}, 0, 9},
      {"above only", {0, 2, 9}, {0, 1, 4}, 1, 4},
      {"neither: last DC of the type", {0, 2, 9}, {0, kNoReference, 4}, 1, 11},
  };
  for (const auto& c : cases) EXPECT_EQ(PredictDcLevel(c.left, c.above, lastDc, c.type), c.expected) << c.name;
}

TEST(DcContexts, ResetsClearEntriesAndStartChromaIntraAt128) {
  DcContexts contexts;
  contexts.Resize(4);
  UpdateDcContexts(*contexts.Left(1), *contexts.Above(1, 2), contexts.lastDc[0], 1, 3, 40);
  EXPECT_EQ(contexts.Left(0)->level, 40);  // luma row 0 shares one left entry
  EXPECT_EQ(contexts.Above(3, 2)->flag, 1);
  EXPECT_EQ(contexts.lastDc[0][1], 40);
  ResetLeftBlockContexts(contexts);
  ResetAboveBlockContexts(contexts, 6);
  EXPECT_EQ(contexts.Left(0)->type, kNoReference);
  EXPECT_EQ(contexts.Above(1, 2)->flag, 0);
  EXPECT_EQ(contexts.lastDc[0][1], 0);
  EXPECT_EQ(contexts.lastDc[1][0], 128);
  EXPECT_EQ(contexts.lastDc[2][0], 128);
  EXPECT_EQ(contexts.lastDc[0][0], 0);
  EXPECT_EQ(contexts.Above(4, 0)->type, kNoReference);
  // The second argument decides the chroma entries at column 0: kNoReference with 6, type 0 with
  // 5.
  ResetAboveBlockContexts(contexts, 5);
  EXPECT_EQ(contexts.Above(4, 0)->type, 0);
  EXPECT_EQ(contexts.Above(5, 0)->type, 0);
}

}  // namespace
}  // namespace vp6
