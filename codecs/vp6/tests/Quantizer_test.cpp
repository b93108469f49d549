/*
 * Checks the numbers UpdateQuantizer derives from a quantizer index: fixed-point reciprocals of
 * the step sizes, roundings, zero bins and their change with the zero run. The tests get a record
 * from Prepared, which sets the index and runs one update, and then compare its fields. Index 0
 * has the largest steps and 63 the smallest, so the two ends carry the rounding cases.
 */
#include "codecs/vp6/Quantizer.h"

#include <gtest/gtest.h>

namespace vp6 {
namespace {

QuantizerRecord Prepared(int index) {
  QuantizerRecord record;
  record.quantizerIndex = index;
  UpdateQuantizer(record);
  return record;
}

TEST(Quantizer, CoarsestIndexDerivesMultipliersBinsAndRunWidening) {
  const QuantizerRecord record = Prepared(0);
  EXPECT_EQ(record.dcMultiplier, 349);  // 65536 / 188 = 348.6
  EXPECT_EQ(record.acMultiplier, 174);  // 65536 / 376 = 174.3
  EXPECT_EQ(record.dcRounding, 20);
  EXPECT_EQ(record.acRoundingLuma, 48);
  EXPECT_EQ(record.acRoundingChroma, 48);
  EXPECT_EQ(record.dcZeroBin, 170);
  EXPECT_EQ(record.acZeroBinBase, 330);
  EXPECT_EQ(record.zeroBinIncrease[0], -30);  // (376 x -8) / 100, toward zero
  EXPECT_EQ(record.zeroBinIncrease[1], 0);
  EXPECT_EQ(record.zeroBinIncrease[2], 18);
  // These entries also drop the fraction: 75 is 20% of the AC step 376 (75.2), and 112 is 30% of
  // it (112.8).
  EXPECT_EQ(record.zeroBinIncrease[12], 75);
  EXPECT_EQ(record.zeroBinIncrease[40], 94);
  EXPECT_EQ(record.zeroBinIncrease[63], 112);
  for (int lane = 0; lane < 8; ++lane) {
    EXPECT_EQ(record.acRoundingLanes[lane], 48);
    EXPECT_EQ(record.acMultiplierLanes[lane], 174);
  }
  EXPECT_EQ(record.dequantFactors[0], 188);
  EXPECT_EQ(record.dequantFactors[1], 376);
  EXPECT_EQ(record.dequantFactors[63], 376);
}

// Rounding -0.32 down instead of toward zero would give -1 and shrink the narrowest bin from 2 to
// 1.
TEST(Quantizer, FinestIndexKeepsTheNegativeWideningTruncatedToZero) {
  const QuantizerRecord record = Prepared(63);
  EXPECT_EQ(record.acMultiplier, 16384);
  EXPECT_EQ(record.dcMultiplier, 8192);
  EXPECT_EQ(record.zeroBinIncrease[0], 0);  // (4 x -8) / 100
  EXPECT_EQ(record.acZeroBinBase + record.zeroBinIncrease[0], 2);
}

// An update whose index equals lastPreparedIndex returns with the fields untouched, so a value
// written by hand survives it.
TEST(Quantizer, SameIndexIsPreparedOnlyOnce) {
  QuantizerRecord record = Prepared(20);
  record.acMultiplier = 0;  // marks whether the next update prepares again
  UpdateQuantizer(record);
  EXPECT_EQ(record.acMultiplier, 0);
  record.quantizerIndex = 21;
  UpdateQuantizer(record);
  EXPECT_EQ(record.lastPreparedIndex, 21);
  // Adding half the step of 180 before dividing rounds to nearest: 65626 / 180 gives 364.
  EXPECT_EQ(record.acMultiplier, (65536 + 90) / 180);
}

TEST(Quantizer, EveryIndexHasPositiveZeroBinsAndUsableLanes) {
  for (int q = 0; q < kQuantizerCount; ++q) {
    const QuantizerRecord record = Prepared(q);
    EXPECT_GT(record.acZeroBinBase + record.zeroBinIncrease[0], 0) << q;
    EXPECT_GT(record.dcZeroBin, 0) << q;
    EXPECT_EQ(record.acMultiplierLanes[7], record.acMultiplier) << q;
  }
}

}  // namespace
}  // namespace vp6
