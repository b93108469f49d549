/*
 * Checks how a motion vector becomes an 8x8 prediction: the full-pixel offset, the fractions, the
 * choice between bilinear and bicubic taps, and the smoothing of the reference. Most tests run a
 * whole predictor through the fixture, then build the expected block by giving the plain subpixel
 * filter its two source pointers, fractions and filter set directly. The seeded random plane is
 * the same in every test, so an exact comparison is possible.
 */
#include "codecs/vp6/BlockPredictor.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

using Block16 = std::array<std::int16_t, 64>;

// A reference plane with room for vectors of a few blocks in every direction.
class BlockPredictorTest : public testing::Test {
 protected:
  static constexpr int kStride = 64;
  std::vector<std::uint8_t> plane = std::vector<std::uint8_t>(kStride * 64);
  const std::uint8_t* Block() const { return plane.data() + 24 * kStride + 24; }

  void SetUp() override {
    SelectEncoderKernels(ryxds::CpuFeatureFlags{});
    SelectPredictionFilters(ryxds::CpuFeatureFlags{});
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(0, 255);
    for (auto& p : plane) p = static_cast<std::uint8_t>(value(rng));
  }

  Block16 Predict(PredictBlockFn predictor, const PredictionFilterSettings& settings, int x, int y, bool luma = true) {
    Block16 out;
    // Predicted pixels are not negative, so a sample the predictor leaves unwritten stays at -1
    // and shows up in the comparison.
    out.fill(-1);
    predictor(settings, {Block(), kStride, x, y, luma}, out.data());
    return out;
  }

  // Builds an expected block. The first pointer is the full-pixel position and the second its
  // neighbour in the direction of the vector; the fractions count in eighths.
  Block16 Subpel(const std::uint8_t* first, const std::uint8_t* second, int stride, int xfrac, int yfrac, bool bicubic,
                 int set) {
    Block16 out;
    PredictSubpel8x8_C(first, second, out.data(), stride, xfrac, yfrac, bicubic, set);
    return out;
  }
};

TEST_F(BlockPredictorTest, FullPixelOffsetsRoundTowardZero) {
  const struct {
    int component, shift, offset;
  } cases[] = {{-3, 2, 0}, {-4, 2, -1}, {-5, 2, -1}, {7, 2, 1}, {8, 2, 2}, {-9, 3, -1}, {15, 3, 1}, {0, 3, 0}};
  // Dividing by 4 or 8 drops the fraction, so -3 with shift 2 gives 0, where an arithmetic right
  // shift alone would give -1.
  for (const auto& c : cases) EXPECT_EQ(FullPixelOffset(c.component, c.shift), c.offset) << c.component;
}

TEST_F(BlockPredictorTest, NegativeQuarterPelVectorFiltersFromOnePixelLeft) {
  const Block16 out = Predict(PredictBlockPlain, {}, -3, 0);
  // The offset of -3 is 0, and its low bits, -3 & 3 = 1, are doubled to 2 eighths. The sign moves
  // only the second pointer, one pixel to the left.
  EXPECT_EQ(out, Subpel(Block(), Block() - 1, kStride, 2, 0, false, 14));
}

TEST_F(BlockPredictorTest, FullPixelVectorCopiesTheReference) {
  const Block16 out = Predict(PredictBlockPlain, {}, 8, 8);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], Block()[(2 + i / 8) * kStride + 2 + i % 8]);
}

TEST_F(BlockPredictorTest, ChromaUsesEighthPixelFractionsAsTheyAre) {
  // For x = 3 the offset is 0 and the fraction 3. For y = -11 the low bits, -11 & 7, give 5. The
  // second pointer therefore lies one column right of the first and one row above it.
  const Block16 out = Predict(PredictBlockPlain, {}, 3, -11, false);
  // y = -11: full-pixel row -1, fraction 5 from it toward row -2.
  EXPECT_EQ(out, Subpel(Block() - kStride, Block() - 2 * kStride + 1, kStride, 3, 5, false, 0));
}

// Advanced profile, automatic mode: bicubic unless the vector is longer than the limit or the
// block is calmer than the variance threshold.
TEST_F(BlockPredictorTest, AutomaticModeChoosesBicubicForShortVectorsOnBusyBlocks) {
  PredictionFilterSettings settings;
  settings.advancedProfile = true;
  settings.filterMode = 2;
  settings.filterSelection = 9;
  // Length limit 3 admits x = 16 and refuses 17, limit 1 admits 4 and refuses 5, and limit 0 lets
  // 33 through. The threshold 1 << 30 is beyond any variance that 16 byte samples can give, so it
  // forces bilinear taps.
  const struct {
    int maxLength;
    std::uint32_t threshold;
    int x;
    bool bicubic;
  } cases[] = {{3, 0, 17, false}, {3, 0, 16, true}, {0, 0, 33, true},       {1, 0, 5, false},
               {1, 0, 4, true},   {0, 1, 2, true},  {0, 1u << 30, 2, false}};
  for (const auto& c : cases) {
    settings.maxVectorLength = c.maxLength;
    settings.varianceThreshold = c.threshold;
    const int xi = FullPixelOffset(c.x, 2);
    std::array<std::uint8_t, kScratchSize> scratch;
    // The expected block is filtered from the same edge-smoothed copy that the filtered predictor
    // uses, hence the scratch stride. For x = 17 the offset is 4 and the fraction (17 & 3) x 2 =
    // 2.
    const std::uint8_t* at = FetchEdgeFilteredPredictor(Block(), kStride, xi, 0, 0, scratch.data());
    EXPECT_EQ(Predict(PredictBlockFiltered, settings, c.x, 0),
              Subpel(at, at + 1, kScratchStride, (c.x & 3) * 2, 0, c.bicubic, 9))
        << "x " << c.x;
    EXPECT_EQ(Predict(PredictBlockPlain, settings, c.x, 0),
              Subpel(Block() + xi, Block() + xi + 1, kStride, (c.x & 3) * 2, 0, false, 0))
        << "the plain predictor is always bilinear";
  }
}

TEST_F(BlockPredictorTest, FilterModesZeroAndOneAndTheSimpleProfile) {
  PredictionFilterSettings settings;
  settings.advancedProfile = true;
  settings.filterSelection = 4;
  settings.filterMode = 1;
  // The vector (2, 1) has a full-pixel offset of (0, 0), so no grid edge crosses the block and the
  // expected block can read the plane directly.
  EXPECT_EQ(Predict(PredictBlockFiltered, settings, 2, 1),
            Subpel(Block(), Block() + kStride + 1, kStride, 4, 2, true, 4));
  settings.filterMode = 0;
  EXPECT_EQ(Predict(PredictBlockFiltered, settings, 2, 1),
            Subpel(Block(), Block() + kStride + 1, kStride, 4, 2, false, 0));
  settings.advancedProfile = false;
  settings.filterMode = 1;
  // With x = 6 the offset is 1, so a grid edge does cross the block, and smoothing it would make
  // the two predictions differ.
  EXPECT_EQ(Predict(PredictBlockFiltered, settings, 6, 1), Predict(PredictBlockPlain, settings, 6, 1))
      << "the simple profile neither filters the reference nor takes bicubic taps";
}

TEST_F(BlockPredictorTest, FilteredPredictorSmoothsTheGridEdgesOfTheReferenceCopy) {
  PredictionFilterSettings settings;
  settings.advancedProfile = true;
  settings.quantizerIndex = 5;
  for (int q : {0, 30, 63}) {
    settings.quantizerIndex = q;
    // The fractions are (13 & 3) x 2 = 2 and (-10 & 3) x 2 = 4. Moved 3 right, the block meets the
    // next column edge after 8 - 3 = 5 pixels; moved 2 up, it meets the row edge after 2.
    const int x = 4 * 3 + 1, y = -4 * 2 - 2;  // full-pixel (3, -2): edges at columns 5 and rows 2 of the block
    std::array<std::uint8_t, kScratchSize> copy;
    // The 12x12 copy has a margin of two pixels on each side, so the edges lie at column 2 + 5 and
    // row 2 + 2 of the copy.
    const std::uint8_t* area = Block() + (-2 - 2) * kStride + (3 - 2);
    for (int row = 0; row < 12; ++row)
      for (int col = 0; col < 12; ++col) copy[row * 16 + col] = area[row * kStride + col];
    // Columns are smoothed before rows; where the two edges cross, the second filter reads what
    // the first has written, so the order affects the result.
    PredictionEdgeFilterCols_C(q, copy.data() + 2 + 5, 16);
    PredictionEdgeFilterRows_C(q, copy.data() + (2 + 2) * 16, 16);
    const std::uint8_t* at = copy.data() + 2 * 16 + 2;
    EXPECT_EQ(Predict(PredictBlockFiltered, settings, x, y), Subpel(at, at + 1 - 16, 16, 2, 4, false, 0)) << q;
  }
}

TEST_F(BlockPredictorTest, AlignedReferenceIsCopiedButNotFiltered) {
  PredictionFilterSettings settings;
  settings.advancedProfile = true;
  std::array<std::uint8_t, kScratchSize> scratch{};
  // Offsets 8 and -16 are multiples of 8, so the block lies on the grid and has no edge inside.
  // The loops also check the two-pixel margin.
  const std::uint8_t* at = FetchEdgeFilteredPredictor(Block(), kStride, 8, -16, 0, scratch.data());
  for (int row = -2; row < 10; ++row)
    for (int col = -2; col < 10; ++col)
      ASSERT_EQ(at[row * kScratchStride + col], Block()[(row - 16) * kStride + col + 8]);
  EXPECT_EQ(Predict(PredictBlockFiltered, settings, 33, -64), Predict(PredictBlockPlain, settings, 33, -64));
}

TEST_F(BlockPredictorTest, SubsampledVarianceUsesEvenRowsAndColumns) {
  std::array<std::uint8_t, 64> block;
  for (int i = 0; i < 64; ++i) block[i] = (i / 8) % 2 || (i % 8) % 2 ? 255 : 10;
  EXPECT_EQ(SubsampledBlockVariance(block.data(), 8), 0u) << "odd rows and columns are not read";
  block[0] = 74;  // one sample 64 above the others: (16 x (15 x 100 + 5476) - 234^2) >> 8
  // The 16 samples are 15 tens and one 74, with sum 224 and squares 6976: (16 x 6976 - 224 x 224)
  // >> 8 = 61440 >> 8 = 240.
  EXPECT_EQ(SubsampledBlockVariance(block.data(), 8),
            static_cast<std::uint32_t>((16 * (15 * 100 + 74 * 74) - 224 * 224) >> 8));
}

}  // namespace
}  // namespace vp6
