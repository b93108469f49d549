/*
 * Builds source blocks from a synthetic reference plane with a known vector and checks which
 * vector the motion search finds. PredictedSource() uses the search's own filter, so the right
 * vector gives an error of exactly zero. The fixture selects the routines these calls rely on and
 * makes searches with zero vector costs, so that the SAD alone decides; tests that depend on costs
 * put in their own tables, and tests of speed settings swap the search routines. Vectors are in
 * quarter pixels, plane positions in whole pixels.
 */
#include "codecs/vp6/MotionSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

constexpr int kBorder = 48;

// A bordered luma plane. Cone: a peak at the picture's centre, so that the SAD of a block on it
// falls toward the true vector from every start of a step search. Periodic: repeats every 8 pixels
// both ways. Noise: only the true vector matches. Blur: noise smoothed over 3 x 3 pixels, so that
// sub-pixel positions near the true one score better than the others.
enum class Texture { Cone, Periodic, Noise, Blur };

struct Plane {
  // Members are initialised in the order of declaration, so stride has to stay ahead of pixels,
  // whose size is computed from it.
  int width, height, stride;
  std::vector<std::uint8_t> pixels;
  Plane(int w, int h, Texture texture = Texture::Cone)
      : width(w), height(h), stride(w + 2 * kBorder), pixels(static_cast<std::size_t>(stride) * (h + 2 * kBorder)) {
    // The fixed seed makes every Noise or Blur plane of the same size identical from run to run.
    std::mt19937 rng(7);
    for (int y = 0; y < h + 2 * kBorder; ++y)
      for (int x = 0; x < stride; ++x) {
        // All textures fit a byte before the cast: Cone runs from 250 at the centre down by 2.5
        // per pixel to 0 at a distance of 100, Periodic from 128 - 100 = 28 to 128 + 100 = 228.
        double v = 0;
        if (texture == Texture::Cone)
          v = std::max(0.0, 250 - 2.5 * std::hypot(x - kBorder - w / 2, y - kBorder - h / 2));
        else if (texture == Texture::Periodic)
          v = 128 + 60 * std::sin(2 * M_PI * x / 8) + 40 * std::sin(2 * M_PI * y / 8);
        else
          v = static_cast<double>(rng() & 255);  // also the start of Blur
        pixels[static_cast<std::size_t>(y) * stride + x] = static_cast<std::uint8_t>(std::lround(v));
      }
    if (texture == Texture::Blur) Blur();
  }
  void Blur() {
    // Sums are taken from a copy, as pixels already smoothed would otherwise feed into their
    // neighbours. The outermost rows and columns lack a full 3 x 3 neighbourhood and keep their
    // noise.
    const std::vector<std::uint8_t> noise = pixels;
    for (int y = 1; y + 1 < height + 2 * kBorder; ++y)
      for (int x = 1; x + 1 < stride; ++x) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += noise[static_cast<std::size_t>(y + dy) * stride + x + dx];
        pixels[static_cast<std::size_t>(y) * stride + x] = static_cast<std::uint8_t>(sum / 9);
      }
  }
  // Position (x, y) of the picture, border excluded.
  const std::uint8_t* At(int x, int y) const { return pixels.data() + (y + kBorder) * stride + x + kBorder; }
};

// The source block the reference predicts exactly with the quarter-pixel vector v (the search
// filter's prediction), size x size at picture position (x, y).
std::vector<std::uint8_t> PredictedSource(const Plane& reference, int x, int y, int size, MotionVector v) {
  // Packed without gaps, so its line length equals size. The loops below fill it in 8 x 8 blocks,
  // which requires size to be a multiple of 8.
  std::vector<std::uint8_t> source(static_cast<std::size_t>(size) * size);
  for (int by = 0; by < size; by += 8)
    for (int bx = 0; bx < size; bx += 8) {
      const ReferencePointers p = VectorReferencePointers(reference.At(x + bx, y + by), reference.stride, v.x, v.y);
      std::uint8_t block[64];
      // Starts from the whole-pixel prediction, which remains the result when the filter is not
      // called.
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) block[r * 8 + c] = p.first[r * reference.stride + c];
      // The filter writes nothing for whole-pixel vectors.
      if ((v.x & 3) != 0 || (v.y & 3) != 0)
        EncoderKernels().FilterBlockBilinear(p.first, p.second, block, reference.stride, (v.x & 3) * 2, (v.y & 3) * 2);
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) source[static_cast<std::size_t>(by + r) * size + bx + c] = block[r * 8 + c];
    }
  return source;
}

class MotionSearchTest : public testing::Test {
 protected:
  // Has to run before any call of PredictedSource() or a search, as both go through the selected
  // kernels.
  void SetUp() override {
    SelectEncoderKernels();
    SelectPredictionFilters();
  }

  // Copies only the stride and width of the plane, so the plane may be a temporary. The cost
  // pointers refer to the fixture's table and are valid as long as the test runs.
  MotionSearch Search(const Plane& reference) const {
    MotionSearch search;
    search.Build(reference.stride);
    // Pointing at the middle of the 511 entries lets the tables be indexed from -255 to 255.
    search.costX = zeroCost_.data() + 255;
    search.costY = zeroCost_.data() + 255;
    search.sourceLineLength = reference.width;
    return search;
  }
  // The result points into the source and the plane, so both must outlive it. The source's line
  // length is its size, as PredictedSource() packs it.
  static SearchBlock Block(const std::vector<std::uint8_t>& source, int size, const Plane& reference, int x, int y,
                           MotionVector predictor = {}) {
    return {source.data(), size, reference.At(x, y), reference.stride, predictor};
  }

  std::vector<int> zeroCost_ = std::vector<int>(511, 0);
};

// One shift to be found, in quarter pixels: {-20, 12} is 5 pixels left and 3 down, {14, -6} lies
// on half pixels (3.5, -1.5) and {13, -7} on quarter pixels (3.25, -1.75). The width matters
// because it sets the reach of the exhaustive search: {-110, 81} is 27.5 pixels left, which only
// the wide picture's window covers.
struct KnownVector {
  int width;
  MotionVector vector;
  bool exhaustive;
};

class KnownVectorSearch : public MotionSearchTest, public testing::WithParamInterface<KnownVector> {};

TEST_P(KnownVectorSearch, MacroblockSearchReturnsTheShift) {
  const KnownVector& c = GetParam();
  const Plane reference(c.width, 96, c.exhaustive ? Texture::Blur : Texture::Cone);
  // The 16 x 16 block spans rows 40 to 55, so its middle is row 48, half of the height 96.
  const int x = c.width / 2 - 8, y = 40;  // centred on the peak
  const std::vector<std::uint8_t> source = PredictedSource(reference, x, y, 16, c.vector);
  const MotionSearch search = Search(reference);
  MotionVector found;
  // Starts at 1 so that the zeros checked below must have been stored by the search.
  std::uint32_t blockErrors[4] = {1, 1, 1, 1};
  const std::uint32_t error = c.exhaustive ? SearchMacroblockExhaustive(search, Block(source, 16, reference, x, y),
                                                                        found, blockErrors)
                                           : SearchMacroblockStep(search, Block(source, 16, reference, x, y), found,
                                                                  blockErrors);
  EXPECT_EQ(found, c.vector);
  EXPECT_EQ(error, 0u);
  for (std::uint32_t e : blockErrors) EXPECT_EQ(e, 0u);
}

TEST_P(KnownVectorSearch, SubblockSearchReturnsTheShift) {
  const KnownVector& c = GetParam();
  const Plane reference(c.width, 96, c.exhaustive ? Texture::Blur : Texture::Cone);
  // An 8 x 8 block with the same centre as in the macroblock test: 44 + 4 = 48.
  const int x = c.width / 2 - 4, y = 44;
  const std::vector<std::uint8_t> source = PredictedSource(reference, x, y, 8, c.vector);
  const MotionSearch search = Search(reference);
  MotionVector found;
  const SearchBlock block = Block(source, 8, reference, x, y);
  const std::uint32_t error =
      c.exhaustive ? SearchSubblockExhaustive(search, block, found) : SearchSubblockStep(search, block, found);
  EXPECT_EQ(found, c.vector);
  EXPECT_EQ(error, 0u);
}

// The step search reaches 7 pixels from a zero predictor; the exhaustive one 15 (narrow) or 31.
INSTANTIATE_TEST_SUITE_P(
    FullHalfAndQuarterPel, KnownVectorSearch,
    testing::Values(KnownVector{320, {-20, 12}, false}, KnownVector{320, {14, -6}, false},
                    KnownVector{320, {13, -7}, false}, KnownVector{320, {-3, 25}, false},
                    KnownVector{640, {-20, 12}, false}, KnownVector{640, {14, -6}, false},
                    KnownVector{640, {13, -7}, false}, KnownVector{320, {-56, 40}, true},
                    KnownVector{320, {-58, 41}, true}, KnownVector{640, {104, -80}, true},
                    KnownVector{640, {-110, 81}, true}, KnownVector{479, {13, -7}, false}));

TEST_F(MotionSearchTest, ScoreAddsTheVectorCostAndItsShareOfTheSad) {
  std::vector<int> cost(511, 0);
  // Both components share this table: 64 for a difference of 4, 100 for one of -8.
  cost[255 + 4] = 64;
  cost[255 - 8] = 100;
  MotionSearch search = Search(Plane(64, 16));
  search.costX = search.costY = cost.data() + 255;
  EXPECT_EQ(search.Score(1000, 0, 0, {}), 1000u);
  // c = 164: 1000 + 41 = 1041, plus (164 x 1041) >> 14 = 10.
  EXPECT_EQ(search.Score(1000, 4, -8, {}), 1051u);
  // Costs depend on the vector minus the predictor: 8 - 4 = 4 and -4 - 4 = -8 look up the same
  // entries as the case above.
  EXPECT_EQ(search.Score(1000, 8, -4, {4, 4}), 1051u);
}

TEST_F(MotionSearchTest, TiedCandidateNeverReplacesTheBest) {
  // Period 8 in x shifted by 4: (-4, 0) and (4, 0) match equally; (-4, 0) comes first.
  const Plane reference(320, 96, Texture::Periodic);
  // {16, 0} is a shift of 4 pixels, half a period, so the zero vector does not match while 4
  // pixels either way do. Only a strictly lower score may replace the best, which keeps the first
  // of the two.
  const std::vector<std::uint8_t> source = PredictedSource(reference, 160, 32, 16, {16, 0});
  const MotionSearch search = Search(reference);
  MotionVector found;
  EXPECT_EQ(StepSearch16(search, Block(source, 16, reference, 160, 32), found), 0u);
  EXPECT_EQ(found, (MotionVector{-16, 0}));
}

TEST_F(MotionSearchTest, ExhaustiveSearchKeepsTheTopLeftMostBest) {
  // Period 8 both ways: matches every 8 pixels; the window -15..15 meets (-8, -8) first.
  const Plane reference(320, 96, Texture::Periodic);
  const std::vector<std::uint8_t> source = PredictedSource(reference, 160, 32, 16, {});
  const MotionSearch search = Search(reference);
  // Nine positions tie, with -8, 0 or 8 pixels on each axis. The zero vector is the one the source
  // was made with, yet it gets no preference; (-8, -8) pixels is {-32, -32} in quarter pixels.
  MotionVector found;
  EXPECT_EQ(ExhaustiveSearch16(search, Block(source, 16, reference, 160, 32), found), 0u);
  EXPECT_EQ(found, (MotionVector{-32, -32}));
}

TEST_F(MotionSearchTest, ZeroSadAtTheZeroVectorSkipsTheRefinements) {
  // With a cost table that favours (2, 0) a refinement would move the vector if it ran.
  std::vector<int> cost(511, 400);
  cost[255] = 0;
  cost[255 + 2] = 0;
  const Plane reference(320, 96);
  const std::vector<std::uint8_t> source = PredictedSource(reference, 160, 32, 16, {});
  MotionSearch search = Search(reference);
  search.costX = cost.data() + 255;
  // Starts away from zero, so the check below passes only if the search stores the zero vector
  // itself.
  MotionVector found{5, 5};
  std::uint32_t blockErrors[4];
  EXPECT_EQ(SearchMacroblockStep(search, Block(source, 16, reference, 160, 32), found, blockErrors), 0u);
  EXPECT_EQ(found, (MotionVector{}));
}

// Expected first step, judged by the larger component of the predictor in quarter pixels, whatever
// its sign: 4 below 16, 8 from 16 up, and 16 from 48 up if the line length is at least 480. So
// {48, 0} finds a shift of 16 pixels at width 480 but not at 479, where the step stays at 8, and
// {15, 15} still means step 4, as the components are not added.
struct StartCase {
  int width;
  MotionVector predictor;
  int shiftPixels;
  bool found;
};

class StepSearchStart : public MotionSearchTest, public testing::WithParamInterface<StartCase> {};

// On noise only a candidate at the true shift matches: a shift equal to the first step is found,
// one beyond the reach of a finer first step (7 pixels from step 4, 15 from step 8) is not.
TEST_P(StepSearchStart, FirstStepFollowsLineLengthAndPredictor) {
  const StartCase& c = GetParam();
  const Plane reference(c.width, 96, Texture::Noise);
  // Division comes before the mask, so x is half the width rounded down to a multiple of 16: 240
  // for 480, and 239 becomes 224 for 479.
  const int x = c.width / 2 & ~15;
  // The factor 4 turns pixels into quarter pixels. The cast is required because braces do not
  // allow an int variable to narrow to 16 bits.
  const MotionVector shift{static_cast<std::int16_t>(4 * c.shiftPixels), 0};
  const std::vector<std::uint8_t> source = PredictedSource(reference, x, 32, 16, shift);
  const MotionSearch search = Search(reference);
  MotionVector found;
  // With zero cost tables the predictor cannot influence the score, so a difference in the outcome
  // comes from the steps chosen.
  const std::uint32_t best = StepSearch16(search, Block(source, 16, reference, x, 32, c.predictor), found);
  EXPECT_EQ(found == shift, c.found) << found.x << "," << found.y;
  EXPECT_EQ(best == 0, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StepSearchStart,
    testing::Values(StartCase{480, {48, 0}, 16, true}, StartCase{479, {48, 0}, 16, false},
                    StartCase{479, {48, 0}, 8, true}, StartCase{480, {47, 0}, 8, true},
                    StartCase{480, {47, 0}, 16, false}, StartCase{479, {0, 0}, 8, false},
                    StartCase{479, {0, 0}, 4, true}, StartCase{480, {15, 15}, 8, false},
                    StartCase{480, {16, 0}, 8, true}, StartCase{480, {0, -48}, 16, true},
                    StartCase{480, {0, 47}, 16, false}, StartCase{480, {-48, 0}, 16, true}));

TEST_F(MotionSearchTest, DiamondSearchFindsAxisShifts) {
  const Plane reference(320, 96);
  MotionSearch search = Search(reference);
  search.routines = SearchRoutinesForSpeed(1);
  // Shifts along one axis each, of 5, 3 and 6.5 pixels. The last one also needs the half-pixel
  // refinement, which is still active at this speed.
  for (MotionVector v : {MotionVector{-20, 0}, MotionVector{0, 12}, MotionVector{26, 0}}) {
    const std::vector<std::uint8_t> source = PredictedSource(reference, 152, 40, 16, v);
    MotionVector found;
    std::uint32_t blockErrors[4];
    EXPECT_EQ(SearchMacroblockStep(search, Block(source, 16, reference, 152, 40), found, blockErrors), 0u);
    EXPECT_EQ(found, v);
  }
}

TEST_F(MotionSearchTest, RefinementCandidatesAlwaysHaveAFraction) {
  for (int y = -16; y <= 16; ++y)
    for (int x = -16; x <= 16; ++x) {
      // The half-pixel pass starts on whole pixels, the quarter-pixel pass on half pixels.
      const int shift = (x % 4 == 0 && y % 4 == 0) ? 1 : 0;
      // Odd components are quarter-pixel positions, from which neither pass starts.
      if (x % 2 != 0 || y % 2 != 0) continue;
      for (int k = 1; k <= 8; ++k) {
        const MotionVector c = RefinementCandidate({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}, k, shift);
        // A candidate on a whole pixel would be a problem because the filter writes nothing for
        // such vectors. Steps of 2 from whole pixels and of 1 from half pixels avoid it: 4 + 2 = 6
        // leaves 6 & 3 = 2, and 2 + 1 = 3 leaves 3.
        EXPECT_TRUE((c.x & 3) != 0 || (c.y & 3) != 0) << x << "," << y << " k " << k;
      }
    }
}

TEST_F(MotionSearchTest, WithoutTheQuarterPelStageVectorsStayOnHalfPels) {
  const Plane reference(320, 96);
  MotionSearch search = Search(reference);
  search.routines = SearchRoutinesForSpeed(2);
  // All components are odd, so none can be matched exactly on half pixels. The best result is a
  // neighbouring even value, such as 12 or 14 for 13, hence the tolerance of 1 below.
  for (MotionVector v : {MotionVector{13, -7}, MotionVector{-9, 3}, MotionVector{5, 5}}) {
    const std::vector<std::uint8_t> source = PredictedSource(reference, 152, 40, 16, v);
    MotionVector found;
    std::uint32_t blockErrors[4];
    SearchMacroblockStep(search, Block(source, 16, reference, 152, 40), found, blockErrors);
    EXPECT_EQ(found.x & 1, 0);
    EXPECT_EQ(found.y & 1, 0);
    EXPECT_LE(std::abs(found.x - v.x), 1);
    EXPECT_LE(std::abs(found.y - v.y), 1);
  }
}

TEST_F(MotionSearchTest, WithoutBothStagesVectorsStayOnWholePixels) {
  const Plane reference(320, 96);
  MotionSearch search = Search(reference);
  // At this speed neither refinement runs, so components must be multiples of 4. How close the
  // vector comes to {13, -7} is not checked.
  search.routines = SearchRoutinesForSpeed(14);
  const std::vector<std::uint8_t> source = PredictedSource(reference, 152, 40, 16, {13, -7});
  MotionVector found;
  std::uint32_t blockErrors[4];
  SearchMacroblockStep(search, Block(source, 16, reference, 152, 40), found, blockErrors);
  EXPECT_EQ(found.x & 3, 0);
  EXPECT_EQ(found.y & 3, 0);
}

TEST_F(MotionSearchTest, EdgeAwareSubblockErrorFollowsTheMacroblockRoutine) {
  const Plane reference(320, 96);
  const std::vector<std::uint8_t> source = PredictedSource(reference, 152, 40, 8, {6, -2});
  MotionSearch search = Search(reference);
  const ErrorBlock block{source.data(), 8, reference.At(152, 40), reference.stride};
  // The sub-block error has no setting of its own: it follows the macroblock routine stored in the
  // search. This check has to come before that routine is replaced.
  EXPECT_EQ(SubblockPredictionError(search, block, {6, -2}), BlockPredictionError(block, 6, -2));
  search.PredictMacroblockError = PredictMacroblockErrorEdgeAware;
  // Only the edge-aware error takes the quantizer index, so it must be set in the search before
  // the comparison with a direct call given the same 20.
  search.quantizerIndex = 20;
  EXPECT_EQ(SubblockPredictionError(search, block, {6, -2}), BlockPredictionErrorEdgeAware(block, 6, -2, 20));
}

}  // namespace
}  // namespace vp6
