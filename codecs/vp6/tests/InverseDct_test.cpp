/*
 * Checks the inverse DCT members of encoder and decoder against each other: DC only, first ten
 * positions and full, in plain and SIMD form. CodedBlocks makes quantised blocks in zig-zag order,
 * Stored rearranges them for a decoder set, ForCount picks the member by coefficient count, and
 * Run applies it with the factors of a quantizer record. Encoder members take the zig-zag order
 * directly, while the decoder sets differ in the order they expect, so each block must be stored
 * with the order that belongs to its set.
 */
#include "codecs/vp6/InverseDct.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/ForwardDct.h"
#include "codecs/vp6/QuantizeBlock.h"
#include "codecs/vp6/tests/BlockSamples.h"

namespace vp6 {
namespace {

using test::Block16;

// A coded block in zig-zag order with its coefficient count (last non-zero position + 1).
struct ZigzagBlock {
  Block16 coefficients{};
  int count = 0;
};

class InverseDctTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the constants are in place before an MMX
  // member is called.
  static void SetUpTestSuite() { BuildIdctConstants_MMX(); }

  // The index has to be in the record before UpdateQuantizer, which is given nothing else to work
  // from.
  static QuantizerRecord Record(int index) {
    QuantizerRecord record;
    record.quantizerIndex = index;
    UpdateQuantizer(record);
    return record;
  }

  // Zeros between coefficients count as well: non-zero values at 0 and 5 give 6. A block of zeros
  // gives 0.
  static int CountOf(const Block16& zigzag) {
    int count = 0;
    for (int j = 0; j < 64; ++j)
      if (zigzag[j] != 0) count = j + 1;
    return count;
  }

  // What the coder produces: transformed and quantised residuals, plus sparse random blocks of
  // each kind (DC only, first ten positions, anywhere).
  static std::vector<ZigzagBlock> CodedBlocks(std::mt19937& rng, const QuantizerRecord& record) {
    std::vector<ZigzagBlock> blocks;
    std::array<std::uint16_t, 64> zeroCounts{};
    for (const Block16& residual : test::ResidualBlocks(rng, 60)) {
      Block16 coefficients, quantized;
      ForwardDct8_C(residual.data(), coefficients.data());
      QuantizeBlock_C(record, coefficients.data(), quantized.data(), 0, zeroCounts.data());
      blocks.push_back({quantized, CountOf(quantized)});
    }
    // With a factor of 16 the values run from -63 to 63. The added 1 keeps the range from
    // collapsing to 0 alone when the factor is above 1000.
    const int limit = 1000 / record.dequantFactors[1] + 1;  // keeps every sum within 16 bits
    std::uniform_int_distribution<int> value(-limit, limit);
    for (int reach : {1, 10, 64}) {
      std::uniform_int_distribution<int> position(0, reach - 1);
      for (int i = 0; i < 30; ++i) {
        ZigzagBlock block;
        // Positions may repeat and values may be 0, so a block can hold fewer than four
        // coefficients or none; hence the count is taken from the finished block.
        for (int n = 0; n < 4; ++n) block.coefficients[position(rng)] = static_cast<std::int16_t>(value(rng));
        block.count = CountOf(block.coefficients);
        blocks.push_back(block);
      }
    }
    return blocks;
  }

  // The same coefficients stored where a decoder set expects them.
  static Block16 Stored(const ZigzagBlock& block, const CoefficientOrder& order) {
    Block16 stored{};
    for (int j = 0; j < 64; ++j) stored[order[j]] = block.coefficients[j];
    return stored;
  }

  static Block16 Run(IdctFn member, const Block16& coefficients, const QuantizerRecord& record) {
    Block16 output;
    // A marker value, so that a position one member leaves unwritten shows up against a member
    // that writes it.
    output.fill(0x7777);
    member(coefficients.data(), record.dequantFactors, output.data());
    return output;
  }

  struct Members {
    IdctFn dcOnly, shortForm, full;
  };
  // Counts 0 and 1 take the DC form, 2 to 10 the short form, and 11 or more the full one. The
  // count refers to zig-zag positions, so it has to come from the block before Stored rearranges
  // it.
  static IdctFn ForCount(const Members& members, int count) {
    return count <= 1 ? members.dcOnly : count <= 10 ? members.shortForm : members.full;
  }
};

TEST_F(InverseDctTest, DcOnlyRoundsTheScaledDc) {
  Block16 zigzag{};
  zigzag[0] = 100;
  std::int16_t factors[64];
  std::fill(std::begin(factors), std::end(factors), 16);
  Block16 expected;
  expected.fill(50);  // (1600 + 15) >> 5
  for (IdctFn member : {EncoderIdctDc_C, DecoderIdctDc_C, IdctDc_MMX, DecoderIdctDc_SSE2}) {
    Block16 output;
    member(zigzag.data(), factors, output.data());
    EXPECT_EQ(output, expected);
  }
}

TEST_F(InverseDctTest, ZeroDcGivesAZeroResidualFromEveryDcOnlyMember) {
  const QuantizerRecord record = Record(10);
  for (IdctFn member : {EncoderIdctDc_C, DecoderIdctDc_C, IdctDc_MMX, DecoderIdctDc_SSE2})
    EXPECT_EQ(Run(member, Block16{}, record), Block16{});
}

TEST_F(InverseDctTest, ShortFormEqualsTheFullTransformForTheFirstTenPositions) {
  const QuantizerRecord record = Record(32);
  ZigzagBlock block;
  block.coefficients[0] = 7;
  block.coefficients[1] = -3;
  const Block16 raster = Stored(block, ZigzagToRaster);
  EXPECT_EQ(Run(EncoderIdct10_C, block.coefficients, record), Run(EncoderIdctFull_C, block.coefficients, record));
  EXPECT_EQ(Run(DecoderIdct10_C, raster, record), Run(DecoderIdctFull_C, raster, record));
  // Without this check the equalities above would also hold for members that wrote nothing but
  // zeros.
  EXPECT_NE(Run(DecoderIdctFull_C, raster, record), Block16{});

  std::mt19937 rng(11);
  std::uniform_int_distribution<int> value(-40, 40);
  for (int i = 0; i < 500; ++i) {
    ZigzagBlock sparse;
    for (int j = 0; j < 10; ++j) sparse.coefficients[j] = static_cast<std::int16_t>(value(rng));
    const Block16 stored = Stored(sparse, ZigzagToRaster);
    ASSERT_EQ(Run(EncoderIdct10_C, sparse.coefficients, record), Run(EncoderIdctFull_C, sparse.coefficients, record));
    ASSERT_EQ(Run(DecoderIdct10_C, stored, record), Run(DecoderIdctFull_C, stored, record));
  }
}

TEST_F(InverseDctTest, EncoderAndDecoderPlainMembersAgreeOnCodedBlocks) {
  const Members encoder{EncoderIdctDc_C, EncoderIdct10_C, EncoderIdctFull_C};
  const Members decoder{DecoderIdctDc_C, DecoderIdct10_C, DecoderIdctFull_C};
  std::mt19937 rng(5);
  for (int q = 0; q < kQuantizerCount; q += 7) {
    const QuantizerRecord record = Record(q);
    for (const ZigzagBlock& block : CodedBlocks(rng, record))
      ASSERT_EQ(Run(ForCount(encoder, block.count), block.coefficients, record),
                Run(ForCount(decoder, block.count), Stored(block, ZigzagToRaster), record))
          << "q " << q << " count " << block.count;
  }
}

TEST_F(InverseDctTest, SimdMembersMatchThePlainMembersOverManySeeds) {
  const Members encoderPlain{EncoderIdctDc_C, EncoderIdct10_C, EncoderIdctFull_C};
  const Members encoderSimd{IdctDc_MMX, EncoderIdct10_MMX, EncoderIdctFull_MMX};
  const Members decoderPlain{DecoderIdctDc_C, DecoderIdct10_C, DecoderIdctFull_C};
  const Members decoderMmx{IdctDc_MMX, DecoderIdct10_MMX, DecoderIdctFull_MMX};
  const Members decoderSse2{DecoderIdctDc_SSE2, DecoderIdct10_SSE2, DecoderIdctFull_SSE2};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    // Starting at seed % 4 and stepping by 4, any four consecutive seeds cover all quantizer
    // indexes between them, and the 20 seeds visit each index five times.
    for (int q = seed % 4; q < kQuantizerCount; q += 4) {
      const QuantizerRecord record = Record(q);
      for (const ZigzagBlock& block : CodedBlocks(rng, record)) {
        const Block16 plain = Run(ForCount(encoderPlain, block.count), block.coefficients, record);
        ASSERT_EQ(Run(ForCount(encoderSimd, block.count), block.coefficients, record), plain)
            << "seed " << seed << " q " << q << " count " << block.count;
        const Block16 decoded = Run(ForCount(decoderPlain, block.count), Stored(block, ZigzagToRaster), record);
        // Each decoder set gets the same block in its own input layout, but the outputs share one
        // order and can be compared directly.
        ASSERT_EQ(Run(ForCount(decoderMmx, block.count), Stored(block, CoefficientOrderMmx), record), decoded)
            << "seed " << seed << " q " << q << " count " << block.count;
        ASSERT_EQ(Run(ForCount(decoderSse2, block.count), Stored(block, CoefficientOrderTransposed), record), decoded)
            << "seed " << seed << " q " << q << " count " << block.count;
      }
    }
  }
}

TEST_F(InverseDctTest, DecoderMmxMemberNeedsItsOwnCoefficientOrder) {
  const QuantizerRecord record = Record(40);
  ZigzagBlock block;
  block.coefficients[0] = 5;
  block.coefficients[2] = 3;   // raster 8, stored at 1 in the MMX order
  block.coefficients[14] = -2;  // raster 4, stored at 4 in both orders
  block.coefficients[20] = 4;  // raster 40
  const Block16 expected = Run(DecoderIdctFull_C, Stored(block, ZigzagToRaster), record);
  EXPECT_EQ(Run(DecoderIdctFull_MMX, Stored(block, CoefficientOrderMmx), record), expected);
  // Position 2 is stored at 8 in raster order but at 1 in the MMX order, so raster storage hands
  // the MMX member this coefficient at the wrong frequency and the output has to differ.
  EXPECT_NE(Run(DecoderIdctFull_MMX, Stored(block, ZigzagToRaster), record), expected);
}

}  // namespace
}  // namespace vp6
