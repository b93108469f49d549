/*
 * Checks the kernels that form residuals by subtracting a reference block, the intra bias of 128
 * or a 16-bit prediction from source pixels. The plain members are tested against known values
 * first and then serve as the measure for the MMX and SSE2 members.
 */
#include "codecs/vp6/ResidualKernels.h"

#include <gtest/gtest.h>

#include <random>

#include "codecs/vp6/tests/BlockSamples.h"
#include "codecs/vp6/tests/PixelSamples.h"

namespace vp6 {
namespace {

using test::Block16;
using test::PixelArea;
constexpr int kStride = PixelArea::kStride;

// The sign is source minus the other operand, and nothing is clamped to a byte: 0 - 255 stays
// -255, and 255 - 300 gives -45. The black area relies on a new PixelArea being zero.
TEST(ResidualKernels, DifferencesAreExactAtBothEnds) {
  PixelArea white, black;
  std::fill(white.pixels.begin(), white.pixels.end(), 255);
  Block16 residual;
  SubtractReference_C(white.Block(), black.Block(), residual.data(), kStride, kStride);
  EXPECT_EQ(residual[0], 255);
  SubtractReference_C(black.Block(), white.Block(), residual.data(), kStride, kStride);
  EXPECT_EQ(residual[63], -255);
  SubtractIntraBias_C(black.Block(), residual.data(), kStride);
  EXPECT_EQ(residual[9], -128);
  Block16 prediction;
  prediction.fill(300);
  SubtractPrediction_C(white.Block(), prediction.data(), residual.data(), kStride);
  EXPECT_EQ(residual[17], -45);
}

// The stride is signed: starting at the last row with -kStride must deliver the rows in reverse
// order, so up[0] equals down[56]. A kernel that treated the stride as unsigned 32-bit would read
// far outside the area.
TEST(ResidualKernels, NegativeStrideWalksUpward) {
  std::mt19937 rng(1);
  PixelArea area = test::RandomArea(rng);
  std::uint8_t* lastRow = area.Block() + 7 * kStride;
  Block16 down, up;
  SubtractIntraBias_C(area.Block(), down.data(), kStride);
  SubtractIntraBias_SSE2(lastRow, up.data(), -kStride);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) ASSERT_EQ(up[row * 8 + col], down[(7 - row) * 8 + col]);
}

TEST(ResidualKernels, SimdMembersMatchThePlainMembers) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    const auto sources = test::PixelAreas(rng, 20);
    const auto references = test::PixelAreas(rng, 20);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      // References are taken from the far end, so source 0 meets reference 19 and no pair shares
      // an index.
      PixelArea source = sources[i], reference = references[references.size() - 1 - i];
      Block16 plain, simd;
      SubtractReference_C(source.Block(), reference.Block(), plain.data(), kStride, kStride);
      for (SubtractReferenceFn member : {SubtractReference_MMX, SubtractReference_SSE2}) {
        member(source.Block(), reference.Block(), simd.data(), kStride, kStride);
        ASSERT_EQ(simd, plain) << "seed " << seed;
      }
      SubtractIntraBias_C(source.Block(), plain.data(), kStride);
      for (SubtractIntraBiasFn member : {SubtractIntraBias_MMX, SubtractIntraBias_SSE2}) {
        member(source.Block(), simd.data(), kStride);
        ASSERT_EQ(simd, plain) << "seed " << seed;
      }
      // The second prediction covers the full 16-bit range, where 255 - (-32768) = 33023 no longer
      // fits the result. The MMX member has to treat such overflow exactly as the plain one does.
      for (const Block16& prediction : {test::RandomBlock(rng, 0, 255), test::RandomBlock(rng, -32768, 32767)}) {
        SubtractPrediction_C(source.Block(), prediction.data(), plain.data(), kStride);
        SubtractPrediction_MMX(source.Block(), prediction.data(), simd.data(), kStride);
        ASSERT_EQ(simd, plain) << "seed " << seed;
      }
    }
  }
}

}  // namespace
}  // namespace vp6
