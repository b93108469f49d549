/*
 * Checks the motion search's error measure for a macroblock against values rebuilt step by step
 * from the plain C filter and variance functions. The fixture supplies a noisy source and
 * reference; each test turns a vector into reference pointers, predicts 8x8 blocks from them and
 * compares the errors. The edge-aware form goes through the same steps, but on an edge-filtered
 * copy of the reference.
 */
#include "codecs/vp6/PredictionError.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

class PredictionErrorTest : public testing::Test {
 protected:
  static constexpr int kStride = 80, kSourceStride = 24;
  std::vector<std::uint8_t> reference = std::vector<std::uint8_t>(kStride * 64);
  std::vector<std::uint8_t> source = std::vector<std::uint8_t>(kSourceStride * 16);
  // The macroblock sits at row 24, column 32 of an 80x64 reference, leaving 24 rows and 32 columns
  // on each side for vectors to point into. The two strides differ, so mixing them up changes the
  // result.
  ErrorBlock Macroblock() const {
    return {source.data(), kSourceStride, reference.data() + 24 * kStride + 32, kStride};
  }

  void SetUp() override {
    SelectEncoderKernels(ryxds::CpuFeatureFlags{});
    SelectPredictionFilters(ryxds::CpuFeatureFlags{});
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> value(0, 255);
    for (auto& p : reference) p = static_cast<std::uint8_t>(value(rng));
    for (auto& p : source) p = static_cast<std::uint8_t>(value(rng));
  }
};

TEST_F(PredictionErrorTest, ReferencePointersFollowTheFractions) {
  const std::uint8_t* r = reference.data() + 30 * kStride + 30;
  // Vectors are in quarter samples and the whole part is cut towards zero: -6 gives one row up,
  // not two. The second pointer then goes one further in the vector's direction on each axis with
  // a fraction, and equals the first when there is none, as for (8, 4).
  const struct {
    int x, y, firstOffset, secondOffset;
  } cases[] = {{5, -6, -kStride + 1, -kStride + 1 + 1 - kStride},
               {-3, 0, 0, -1},
               {8, 4, kStride + 2, kStride + 2},
               {-8, 2, -2, -2 + kStride},
               {0, -1, 0, -kStride}};
  for (const auto& c : cases) {
    const ReferencePointers p = VectorReferencePointers(r, kStride, c.x, c.y);
    EXPECT_EQ(p.first - r, c.firstOffset) << c.x << "," << c.y;
    EXPECT_EQ(p.second - r, c.secondOffset) << c.x << "," << c.y;
  }
}

TEST_F(PredictionErrorTest, ErrorIsTheVarianceAgainstTheSearchFilterPrediction) {
  const ErrorBlock mb = Macroblock();
  for (auto [x, y] : {std::pair{0, 0}, {12, -8}, {5, -6}, {-3, 7}, {2, 2}}) {
    std::array<std::uint32_t, 4> errors{};
    const std::uint32_t total = PredictMacroblockErrorBilinear(mb, x, y, 0, errors.data());
    std::uint32_t sum = 0;
    for (int b = 0; b < 4; ++b) {
      // b / 2 picks the block row and b % 2 the column, so block 3 starts at row 8, column 8.
      const std::uint8_t* s = mb.source + (b / 2) * 8 * kSourceStride + (b % 2) * 8;
      const std::uint8_t* r = mb.reference + (b / 2) * 8 * kStride + (b % 2) * 8;
      const ReferencePointers p = VectorReferencePointers(r, kStride, x, y);
      std::uint32_t expected;
      if ((x & 3) == 0 && (y & 3) == 0) {
        expected = BlockDiffVariance8_C(s, kSourceStride, p.first, kStride);
      } else {
        std::array<std::uint8_t, 64> predicted;
        // The low two bits are doubled for the filter: (5, -6) has 1 and 2 and passes 2 and 4. The
        // prediction is packed, hence stride 8 below.
        FilterBlockBilinear_C(p.first, p.second, predicted.data(), kStride, (x & 3) * 2, (y & 3) * 2);
        expected = BlockDiffVariance8_C(s, kSourceStride, predicted.data(), 8);
      }
      EXPECT_EQ(errors[b], expected) << x << "," << y << " block " << b;
      EXPECT_EQ(BlockPredictionError({s, kSourceStride, r, kStride}, x, y), expected);
      sum += expected;
    }
    EXPECT_EQ(total, sum);
  }
}

// With the reference grid on the block grid nothing is filtered and both forms agree; off it
// the edge-aware form measures the filtered copy.
TEST_F(PredictionErrorTest, EdgeAwareErrorMeasuresTheEdgeFilteredCopy) {
  const ErrorBlock mb = Macroblock();
  std::array<std::uint32_t, 4> plain{}, edgeAware{};
  // 34 and 33 quarters are 8 whole samples plus a fraction, so the block grids still coincide; the
  // fraction alone causes no edge filtering.
  EXPECT_EQ(PredictMacroblockErrorEdgeAware(mb, 32 + 2, 32 + 1, 20, edgeAware.data()),
            PredictMacroblockErrorBilinear(mb, 32 + 2, 32 + 1, 20, plain.data()));
  // Strong filtering (q 0) of a noisy reference changes the error of an unaligned vector.
  const std::uint32_t unaligned = PredictMacroblockErrorEdgeAware(mb, 13, 6, 0, edgeAware.data());
  for (int b = 0; b < 4; ++b) {
    const std::uint8_t* s = mb.source + (b / 2) * 8 * kSourceStride + (b % 2) * 8;
    const std::uint8_t* r = mb.reference + (b / 2) * 8 * kStride + (b % 2) * 8;
    std::array<std::uint8_t, kScratchSize> scratch;
    // The vector (13, 6) splits into 3 and 1 whole samples, used here, and fractions 1 and 2,
    // doubled to 2 and 4 below. Both fractions are positive, so the second pointer lies one column
    // right and one row down in the copy.
    const std::uint8_t* copy = FetchEdgeFilteredPredictor(r, kStride, 3, 1, 0, scratch.data());
    std::array<std::uint8_t, 64> predicted;
    FilterBlockBilinear_C(copy, copy + 1 + kScratchStride, predicted.data(), kScratchStride, 2, 4);
    EXPECT_EQ(edgeAware[b], BlockDiffVariance8_C(s, kSourceStride, predicted.data(), 8)) << b;
  }
  EXPECT_NE(unaligned, PredictMacroblockErrorBilinear(mb, 13, 6, 0, plain.data()));
}

}  // namespace
}  // namespace vp6
