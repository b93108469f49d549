/*
 * Pins down the plain 8 x 8 forward DCT with known results and symmetry, then uses it as the
 * reference for the SSE2 member and for the AVX2 member that transforms two blocks in one call.
 * Comparisons are exact, so a difference of one in any coefficient fails.
 */
#include "codecs/vp6/ForwardDct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codecs/vp6/tests/BlockSamples.h"

namespace vp6 {
namespace {

using test::Block16;

Block16 Transform(ForwardDctFn member, const Block16& input) {
  Block16 output;
  member(input.data(), output.data());
  return output;
}

TEST(ForwardDct, ZeroBlockTransformsToZero) {
  for (ForwardDctFn member : {ForwardDct8_C, ForwardDct8_SSE2}) EXPECT_EQ(Transform(member, Block16{}), Block16{});
}

// The DC comes to slightly under 32 times the value: 1 gives 31 and 100 gives 3198, not 3200.
// Negative values give the same magnitudes, so the loss is towards zero.
TEST(ForwardDct, FlatBlockHasOnlyItsDc) {
  const struct {
    int value;
    int dc;
  } cases[] = {{1, 31}, {-1, -31}, {100, 3198}, {-100, -3198}};
  for (ForwardDctFn member : {ForwardDct8_C, ForwardDct8_SSE2}) {
    for (const auto& c : cases) {
      Block16 flat;
      flat.fill(static_cast<std::int16_t>(c.value));
      Block16 expected{};
      expected[0] = static_cast<std::int16_t>(c.dc);
      EXPECT_EQ(Transform(member, flat), expected) << c.value;
    }
  }
}

// Catches a shift that rounds down instead of towards zero: 1 >> 1 is 0 but -1 >> 1 is -1, which
// would break the symmetry.
TEST(ForwardDct, PlainTransformOfTheNegatedBlockIsTheNegatedTransform) {
  std::mt19937 rng(7);
  for (const Block16& block : test::ResidualBlocks(rng, 200)) {
    Block16 negated;
    for (int i = 0; i < 64; ++i) negated[i] = static_cast<std::int16_t>(-block[i]);
    const Block16 forward = Transform(ForwardDct8_C, block);
    Block16 expected;
    for (int i = 0; i < 64; ++i) expected[i] = static_cast<std::int16_t>(-forward[i]);
    ASSERT_EQ(Transform(ForwardDct8_C, negated), expected);
  }
}

TEST(ForwardDct, PlainMemberLeavesItsInputAlone) {
  std::mt19937 rng(3);
  const Block16 input = test::RandomBlock(rng, -255, 255);
  Block16 copy = input;
  Transform(ForwardDct8_C, copy);
  EXPECT_EQ(copy, input);
}

// Equality is required for the blocks ResidualBlocks produces; inputs outside that range are not
// compared.
TEST(ForwardDct, SimdMemberMatchesThePlainMemberOnResiduals) {
  for (unsigned seed = 1; seed <= 50; ++seed) {
    std::mt19937 rng(seed);
    for (const Block16& block : test::ResidualBlocks(rng, 200))
      ASSERT_EQ(Transform(ForwardDct8_SSE2, block), Transform(ForwardDct8_C, block)) << "seed " << seed;
  }
}

// Each block beside every other kind of block (extremes, random), so that neither half of the
// registers leaks into the other.
TEST(ForwardDct, TwoBlockMemberMatchesThePlainMemberOnBothBlocks) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed);
    const std::vector<Block16> blocks = test::ResidualBlocks(rng, 30);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const Block16& first = blocks[i];
      // Multiplying by 7 and adding the seed changes the partner from seed to seed: block 2 meets
      // block 15 with seed 1 and block 16 with seed 2, modulo the number of blocks.
      const Block16& second = blocks[(i * 7 + seed) % blocks.size()];
      // Two blocks back to back, 64 values each; the output keeps the same order.
      std::int16_t input[128], output[128];
      std::copy(first.begin(), first.end(), input);
      std::copy(second.begin(), second.end(), input + 64);
      ForwardDct8x2_AVX2(input, output);
      Block16 firstOut, secondOut;
      std::copy(output, output + 64, firstOut.begin());
      std::copy(output + 64, output + 128, secondOut.begin());
      ASSERT_EQ(firstOut, Transform(ForwardDct8_C, first)) << "seed " << seed << ", block " << i;
      ASSERT_EQ(secondOut, Transform(ForwardDct8_C, second)) << "seed " << seed << ", block " << i;
    }
  }
}

}  // namespace
}  // namespace vp6
