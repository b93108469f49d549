/*
 * Checks the estimate of token bits made from collected counts. One call both returns the total
 * and rewrites the cost tables in the stream state, so the tests look at both. Counts become
 * shares of 255 within their group, and the shares index the bit cost table.
 */
#include "codecs/vp6/TokenBitEstimate.h"

#include <gtest/gtest.h>

#include "codecs/vp6/BitCost.h"

namespace vp6 {
namespace {

TEST(TokenBitEstimate, NoTokensCostNothingAndLeaveFlatCosts) {
  StreamState stream;
  EXPECT_EQ(EstimateTokenBits(stream), 0);
  EXPECT_EQ(stream.dcCost[0][0], 256);
  EXPECT_EQ(stream.acCost[1][2][5][kEndOfBlockToken], 256);
  EXPECT_EQ(stream.runCost[0][63], 192);
  EXPECT_EQ(stream.runCost[1][63], 192);
}

TEST(TokenBitEstimate, CountsBitsOfEachTokenAtItsShareAndItsExtraBits) {
  StreamState stream;
  TokenStatistics& stats = stream.bitstream.tokenStatistics;
  // Counts of 3 and 1 give 3 x 255 / 4 = 191 and 255 / 4 = 63, both truncated.
  stats.dc[0][kZeroToken] = 3;
  stats.dc[0][kCategory6Token] = 1;
  stats.ac[1][2][4][kOneToken] = 4;
  stats.runLengths[1][5] = 2;
  stats.runLengths[1][9] = 2;
  const std::uint16_t* cost = BitCostTable();
  // Table costs are in 1/256 bit and each product is truncated on its own, so the terms must not
  // be merged before dividing. Extra bits are added per token: 12 for the category 6 token and 1
  // for a one.
  const int expected = 3 * cost[191] / 256 + (cost[63] / 256 + 12)  // DC: shares 191 and 63 of 255
                       + 4 * (cost[254] / 256 + 1)                   // AC: the whole group, clamped to 254
                       + 2 * (2 * cost[127] / 256);                  // runs: halves, unclamped
  EXPECT_EQ(EstimateTokenBits(stream), expected);
  EXPECT_EQ(stream.dcCost[0][kZeroToken], cost[191] / 4);
  EXPECT_EQ(stream.dcCost[0][kOneToken], cost[1] / 4);  // no count: the clamp's floor
  EXPECT_EQ(stream.acCost[1][2][4][kOneToken], std::max(1, cost[254] / 4));
  EXPECT_EQ(stream.runCost[1][5], cost[127] / 4);
  // Run lengths have no floor, so an unseen length uses entry 0, unlike the unseen DC token above,
  // which uses entry 1.
  EXPECT_EQ(stream.runCost[1][6], cost[0] / 4);
}

}  // namespace
}  // namespace vp6
