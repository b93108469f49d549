/*
 * Checks the kernels that turn residuals back into pixels, adding them to a reference block, to
 * the intra bias of 128 or to a 16-bit prediction, and clamping to 0..255. Fixed cases run through
 * the plain and the SIMD members alike and pin down the clamping and the edges of the 8x8 block. A
 * randomized test then requires the SIMD members to match the plain ones, also for the kernel that
 * widens pixels to 16 bits.
 */
#include "codecs/vp6/ReconstructKernels.h"

#include <gtest/gtest.h>

#include <random>

#include "codecs/vp6/tests/BlockSamples.h"
#include "codecs/vp6/tests/PixelSamples.h"

namespace vp6 {
namespace {

using test::Block16;
using test::PixelArea;
constexpr int kStride = PixelArea::kStride;

Block16 Filled(int value) {
  Block16 block;
  block.fill(static_cast<std::int16_t>(value));
  return block;
}

// The smallest oversteps matter as much as the extremes: 255 + 1 has to stay 255, where byte
// arithmetic would wrap to 0.
TEST(ReconstructKernels, AddClampsToTheByteRange) {
  const struct {
    int reference, residual, expected;
  } cases[] = {{0, 300, 255}, {255, -300, 0}, {100, 55, 155}, {0, -1, 0}, {255, 1, 255},
               {0, 32767, 255}, {255, -32768, 0}};
  for (ReconstructAddFn member : {ReconstructAdd_C, ReconstructAdd_MMX}) {
    for (const auto& c : cases) {
      PixelArea reference, destination;
      std::fill(reference.pixels.begin(), reference.pixels.end(), static_cast<std::uint8_t>(c.reference));
      const Block16 residual = Filled(c.residual);
      member(destination.Block(), reference.Block(), residual.data(), kStride);
      EXPECT_EQ(destination.Block()[0], c.expected) << c.reference << " + " << c.residual;
      EXPECT_EQ(destination.Block()[7 * kStride + 7], c.expected);
      // Pixel 8 is the first one right of the block. The check relies on a new PixelArea being
      // zero, so a stray write shows in the cases that produce a non-zero value.
      EXPECT_EQ(destination.Block()[8], 0) << "wrote past the block";
    }
  }
}

// 32767 + 128 does not fit in 16 bits. A wrapping addition would turn negative and clamp to 0, so
// the expected 255 demands a saturating or wider sum.
TEST(ReconstructKernels, IntraAddsTheBiasAndClamps) {
  const struct {
    int residual, expected;
  } cases[] = {{-200, 0}, {200, 255}, {-128, 0}, {127, 255}, {0, 128}, {-1, 127}, {-32768, 0}, {32767, 255}};
  for (ReconstructIntraFn member : {ReconstructIntra_C, ReconstructIntra_MMX}) {
    for (const auto& c : cases) {
      PixelArea destination;
      const Block16 residual = Filled(c.residual);
      member(destination.Block(), residual.data(), kStride);
      EXPECT_EQ(destination.Block()[3 * kStride + 4], c.expected) << c.residual;
    }
  }
}

TEST(ReconstructKernels, PredictionPlusResidualClamps) {
  for (AddBlock8x8Fn member : {AddBlock8x8_C, AddBlock8x8_SSE2}) {
    PixelArea destination;
    Block16 prediction = Filled(250), residual = Filled(10);
    prediction[1] = 0;
    residual[1] = -20;
    // The sum 65534 wraps to -2 in 16 bits, which would clamp to 0 instead of 255.
    prediction[63] = 32767;
    residual[63] = 32767;
    member(destination.Block(), prediction.data(), residual.data(), kStride);
    EXPECT_EQ(destination.Block()[0], 255);
    EXPECT_EQ(destination.Block()[1], 0);
    EXPECT_EQ(destination.Block()[7 * kStride + 7], 255);
    EXPECT_EQ(destination.Block()[8], 0) << "wrote past the block";
    EXPECT_EQ(destination.Block()[8 * kStride], 0) << "wrote below the block";
  }
}

TEST(ReconstructKernels, SimdMembersMatchThePlainMembers) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    std::vector<Block16> residuals = test::ExtremeBlocks(-32768, 32767);
    for (const Block16& b : test::ExtremeBlocks(-300, 300)) residuals.push_back(b);
    for (int i = 0; i < 20; ++i) residuals.push_back(test::RandomBlock(rng, -300, 300));
    for (int i = 0; i < 5; ++i) residuals.push_back(test::RandomBlock(rng, -32768, 32767));
    // One area for each residual, because both lists share the index i below.
    const auto references = test::PixelAreas(rng, static_cast<int>(residuals.size()));
    for (std::size_t i = 0; i < residuals.size(); ++i) {
      // Both outputs start as copies of the reference and are compared as whole areas, so a write
      // outside the block by only one member fails too. Each later kernel writes over the same two
      // areas, which are equal again after every assertion.
      PixelArea reference = references[i], plain = references[i], simd = references[i];
      ReconstructAdd_C(plain.Block(), reference.Block(), residuals[i].data(), kStride);
      ReconstructAdd_MMX(simd.Block(), reference.Block(), residuals[i].data(), kStride);
      ASSERT_EQ(simd.pixels, plain.pixels) << "seed " << seed;
      // The prediction as 16-bit values of any size, the pixels of another block otherwise.
      Block16 prediction;
      PixelArea other = references[(i + 1) % residuals.size()];
      CopyBlockToShorts_C(other.Block(), prediction.data(), kStride);
      // Every third round takes another residual block as the prediction, which brings in values
      // far outside the pixel range.
      if (i % 3 == 0) prediction = residuals[(i + 2) % residuals.size()];
      AddBlock8x8_C(plain.Block(), prediction.data(), residuals[i].data(), kStride);
      AddBlock8x8_SSE2(simd.Block(), prediction.data(), residuals[i].data(), kStride);
      ASSERT_EQ(simd.pixels, plain.pixels) << "seed " << seed;
      ReconstructIntra_C(plain.Block(), residuals[i].data(), kStride);
      ReconstructIntra_MMX(simd.Block(), residuals[i].data(), kStride);
      ASSERT_EQ(simd.pixels, plain.pixels) << "seed " << seed;
      Block16 plainShorts, simdShorts;
      CopyBlockToShorts_C(reference.Block(), plainShorts.data(), kStride);
      CopyBlockToShorts_MMX(reference.Block(), simdShorts.data(), kStride);
      ASSERT_EQ(simdShorts, plainShorts) << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace vp6
