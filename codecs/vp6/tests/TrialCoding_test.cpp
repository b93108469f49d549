/*
 * Checks the steps that price a trial coding: quantizing a block, measuring its distortion,
 * estimating its token bits, and joining rate and distortion into one cost. The block tests share
 * a fixture that prepares one quantizer and fills the cost tables with patterned values, so a
 * wrong context, band or run length shows up in the sum. Blocks are held in raster order, and the
 * scan order comes in through ZigzagToRaster or rasterOfScan.
 */
#include "codecs/vp6/TrialCoding.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/TokenTable.h"

namespace vp6 {
namespace {

struct RdCase {
  int q;
  int share;
  std::uint32_t rate;
  std::uint32_t distortion;
  std::uint32_t cost;
};

class RateDistortion : public testing::TestWithParam<RdCase> {};

TEST_P(RateDistortion, CostIsDistortionPlusWeightedRate) {
  const RdCase& c = GetParam();
  // The divisor applies to the rate term alone: at q 62, 1000 / 2 + 5 = 505.
  EXPECT_EQ(RateDistortionCost(c.q, c.share, c.rate, c.distortion), c.cost);
}

// m = max(1, multiplier[share] x scale[q] >> 7); q 61-63 have scale 1, so m is 1 for every share
// and only the divisors 1, 2 and 4 remain.
INSTANTIATE_TEST_SUITE_P(
    Tables, RateDistortion,
    testing::Values(RdCase{0, 0, 10, 0, 6560}, RdCase{0, 9, 10, 7, 12037}, RdCase{0, 10, 10, 7, 12037},
                    RdCase{26, 4, 64, 1000, 1000 + 64 * 117}, RdCase{60, 0, 100, 0, 100},
                    RdCase{61, 0, 1000, 5, 1005}, RdCase{61, 9, 1000, 5, 1005}, RdCase{62, 0, 1000, 5, 505},
                    RdCase{62, 10, 1000, 5, 505}, RdCase{63, 0, 1000, 5, 255}, RdCase{63, 9, 1000, 5, 255}));

TEST(RateDistortion, ShareTenTakesTheEntriesOfShareNine) {
  for (int q = 0; q < kQuantizerCount; ++q)
    EXPECT_EQ(RateDistortionCost(q, 10, 12345, 678), RateDistortionCost(q, 9, 12345, 678)) << q;
  EXPECT_EQ(NewVectorBonus(10), NewVectorBonus(9));
  EXPECT_EQ(NewVectorBonus(0), 36);
  EXPECT_EQ(NewVectorBonus(3), 4);
}

class TrialBlock : public testing::Test {
 protected:
  void SetUp() override {
    BuildTokenTable();
    SelectEncoderKernels();
    record.quantizerIndex = 30;
    PrepareQuantizer(record);
    SetupDequantization(record);
    // The digits of an ac entry give plane, context, band and token, so ac[0][1][1][kZeroToken] is
    // 1100. A run of k zeros costs 3 * k, plus 500 in the second set.
    for (int p = 0; p < kPlaneTypes; ++p) {
      for (int t = 0; t < kTokenCount; ++t) dc[p][t] = 100 * p + t + 1;
      for (int c = 0; c < kTokenContexts; ++c)
        for (int b = 0; b < kCoefficientBands; ++b)
          for (int t = 0; t < kTokenCount; ++t) ac[p][c][b][t] = 10000 * p + 1000 * c + 100 * b + t;
    }
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 64; ++k) runs[s][k] = 500 * s + 3 * k;
    costs.dc = dc;
    costs.ac = ac;
    costs.runs = runs;
    for (int i = 0; i < 64; ++i) costs.rasterOfScan[i] = ZigzagToRaster[i];
  }

  QuantizerRecord record;
  int dc[kPlaneTypes][kTokenCount];
  int ac[kPlaneTypes][kTokenContexts][kCoefficientBands][kTokenCount];
  int runs[2][64];
  TrialTokenCosts costs;
};

TEST_F(TrialBlock, BlockInsideTheZeroBinsCostsDcZeroAndEndOfBlock) {
  std::int16_t coefficients[64];
  std::uint32_t energy = 0;
  for (int k = 0; k < 64; ++k) {
    const int bin = k == 0 ? record.dcZeroBin : record.acZeroBinBase;
    // Magnitudes cycle through 0, half of bin - 1 and bin - 1 with changing sign, so none reaches
    // its zero bin. With everything quantized to zero, the error is the coefficient itself.
    coefficients[k] = static_cast<std::int16_t>((k % 2 ? -1 : 1) * (bin - 1) * (k % 3) / 2);
    energy += static_cast<std::uint32_t>(coefficients[k] * coefficients[k]);
  }
  ASSERT_GT(energy, 0u);
  std::int16_t quantized[64];
  TrialQuantizeBlock(record, coefficients, quantized, 4);
  for (std::int16_t q : quantized) EXPECT_EQ(q, 0);
  EXPECT_EQ(TrialDistortion(coefficients, quantized, record.dequantFactors), 4 * energy);
  // Starting from 7 shows that the estimate is added to the caller's rate and does not replace it.
  std::uint32_t rate = 7;
  EstimateBlockTokenBits(costs, quantized, 1, rate);
  EXPECT_EQ(rate, 7u + dc[1][kZeroToken] + ac[1][0][0][kEndOfBlockToken]);
}

// The same magnitude v is tried at two scan positions. Straight after the DC it just reaches the
// bin for a run of 0 and survives; at scan index 20, behind 19 zeros, the wider bin swallows it.
TEST_F(TrialBlock, ZeroBinWidensWithTheRun) {
  const int run = 19;
  ASSERT_GT(record.zeroBinIncrease[run], record.zeroBinIncrease[0]);
  const int v = record.acZeroBinBase + record.zeroBinIncrease[0];
  std::int16_t coefficients[64] = {};
  coefficients[0] = static_cast<std::int16_t>(4 * record.dcZeroBin);
  coefficients[ZigzagToRaster[1]] = static_cast<std::int16_t>(v);
  std::int16_t quantized[64];
  TrialQuantizeBlock(record, coefficients, quantized, 0);
  EXPECT_NE(quantized[ZigzagToRaster[1]], 0);

  coefficients[ZigzagToRaster[1]] = 0;
  coefficients[ZigzagToRaster[run + 1]] = static_cast<std::int16_t>(-v);
  TrialQuantizeBlock(record, coefficients, quantized, 0);
  EXPECT_EQ(quantized[ZigzagToRaster[run + 1]], 0);
  // The DC is four times its bin, so it must survive; this rules out that the whole block was
  // simply cleared.
  EXPECT_NE(quantized[0], 0);
}

TEST_F(TrialBlock, DistortionComparesTheDequantisedValues) {
  std::int16_t coefficients[64] = {};
  std::int16_t quantized[64] = {};
  coefficients[0] = 100;
  quantized[0] = 2;
  coefficients[9] = -30;
  quantized[9] = -1;
  // The errors are taken after multiplying back. With a factor of 40 at both places they would be
  // -20 and -10, giving 4 * (400 + 100) = 2000.
  const int e0 = record.dequantFactors[0] * 2 - 100, e9 = -record.dequantFactors[9] + 30;
  EXPECT_EQ(TrialDistortion(coefficients, quantized, record.dequantFactors),
            static_cast<std::uint32_t>(4 * (e0 * e0 + e9 * e9)));
}

// A zero run is charged once, at its first index, as a ZERO token plus an entry for its length.
// The context is 0 after zeros, 1 after a ONE and 2 after a larger value. The sign and each offset
// bit add 64: 40 falls in the category that starts at 35, with five offset bits and a sign, so 6 *
// 64 = 384.
TEST_F(TrialBlock, TokenBitsFollowRunsContextsAndBands) {
  std::int16_t quantized[64] = {};
  quantized[ZigzagToRaster[3]] = 1;
  quantized[ZigzagToRaster[8]] = -2;
  quantized[ZigzagToRaster[30]] = 40;
  std::uint32_t rate = 0;
  EstimateBlockTokenBits(costs, quantized, 0, rate);
  const int cat = ValueToToken(40).token;
  const std::uint32_t expected = dc[0][kZeroToken]                                  // DC
                                 + ac[0][0][0][kZeroToken] + runs[0][2]              // indexes 1-2
                                 + ac[0][0][1][kOneToken] + 64                       // index 3
                                 + ac[0][1][1][kZeroToken] + runs[0][4]              // indexes 4-7
                                 + ac[0][0][2][kOneToken + 1] + 64                   // index 8: TWO
                                 + ac[0][2][2][kZeroToken] + runs[1][21]             // indexes 9-29
                                 + ac[0][0][4][cat] + 64 * (cat - kCategory1Token + 2)  // index 30
                                 + ac[0][2][4][kEndOfBlockToken];                     // from 31
  EXPECT_EQ(rate, expected);
}

// The 62 zeros at indexes 1 to 62 form one run, and the coefficient at 63 fills the block, so no
// end of block is added: 2 + 64 + 1000 + 186 + 501 + 64 = 1817.
TEST_F(TrialBlock, LastCoefficientAtTheEndCostsNoEndOfBlock) {
  std::int16_t quantized[64] = {};
  quantized[0] = -1;
  quantized[ZigzagToRaster[63]] = 1;
  std::uint32_t rate = 0;
  EstimateBlockTokenBits(costs, quantized, 0, rate);
  EXPECT_EQ(rate, static_cast<std::uint32_t>(dc[0][kOneToken] + 64 + ac[0][1][0][kZeroToken] + runs[0][62] +
                                             ac[0][0][5][kOneToken] + 64));
}

TEST_F(TrialBlock, CodedScanOrderChoosesTheRasterPositions) {
  std::int16_t quantized[64] = {};
  quantized[ZigzagToRaster[5]] = 1;
  // After the swap the coefficient is met at scan index 1, straight after the DC, so no zero run
  // is charged and the end of block falls at index 2, in band 1. In plain zig-zag order four zeros
  // would come first.
  std::swap(costs.rasterOfScan[1], costs.rasterOfScan[5]);
  std::uint32_t rate = 0;
  EstimateBlockTokenBits(costs, quantized, 0, rate);
  EXPECT_EQ(rate, static_cast<std::uint32_t>(dc[0][kZeroToken] + ac[0][0][0][kOneToken] + 64 +
                                             ac[0][1][1][kEndOfBlockToken]));
}

}  // namespace
}  // namespace vp6
