/*
 * Checks the 8x8 fractional-pixel filters used for prediction and for motion search, in plain, MMX
 * and SSE2 form. Callers pass two pixel pointers whose distance selects the filter direction, plus
 * fractions in eighths. The early tests compare results with formulas written out here, over
 * random or hand-made pictures; the last one then compares the SIMD members with the plain one
 * across directions, fractions and filter sets. Prediction writes 16-bit values and the search
 * filter writes bytes, but their bilinear results must agree.
 */
#include "codecs/vp6/SubpelPrediction.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "codecs/vp6/SubpelTaps.h"
#include "codecs/vp6/tests/PixelSamples.h"

namespace vp6 {
namespace {

using test::PixelArea;
constexpr int kStride = PixelArea::kStride;
using Block16 = std::array<std::int16_t, 64>;
using Block8 = std::array<std::uint8_t, 64>;

struct PredictMember {
  const char* name;
  PredictSubpel8x8Fn predict;
};
const PredictMember kPredictMembers[] = {
    {"C", PredictSubpel8x8_C}, {"MMX", PredictSubpel8x8_MMX}, {"SSE2", PredictSubpel8x8_SSE2}};

// The search filter has no bicubic switch or set number, so it needs a table of its own. The C
// member comes first, and the last test relies on that when it uses index 0 as the reference.
struct SearchMember {
  const char* name;
  FilterBlockBilinearFn filter;
};
const SearchMember kSearchMembers[] = {
    {"C", FilterBlockBilinear_C}, {"MMX", FilterBlockBilinear_MMX}, {"SSE2", FilterBlockBilinear_SSE2}};

// Second-pointer distances of every vector direction.
const int kDistances[] = {1, -1, kStride, -kStride, kStride + 1, kStride - 1, -kStride - 1, -kStride + 1};

Block16 Predict(PredictSubpel8x8Fn member, const std::uint8_t* first, int distance, int xfrac, int yfrac, bool bicubic,
                int set) {
  Block16 out;
  // A filtered pixel lies in 0..255, so a -1 that survives marks an output the member did not
  // write.
  out.fill(-1);
  member(first, first + distance, out.data(), kStride, xfrac, yfrac, bicubic, set);
  return out;
}

TEST(SubpelPrediction, TapRowsSumTo128) {
  for (const auto& row : BilinearTaps) EXPECT_EQ(row[0] + row[1], 128);
  for (const auto& set : BicubicTaps) {
    // Position 0 must be the identity in each set: (128 x p + 64) >> 7 gives back p. The sum of
    // 128 in the other rows keeps flat areas at their value after the shift by 7.
    EXPECT_EQ(set[0], (std::array<std::int32_t, 4>{0, 128, 0, 0}));
    for (const auto& row : set) EXPECT_EQ(row[0] + row[1] + row[2] + row[3], 128);
  }
}

TEST(SubpelPrediction, PositionZeroInOneDirectionIsTheIdentity) {
  std::mt19937 rng(3);
  PixelArea area = test::RandomArea(rng);
  for (const PredictMember& m : kPredictMembers) {
    for (bool bicubic : {false, true}) {
      for (int distance : {1, kStride}) {
        const Block16 out = Predict(m.predict, area.Block(), distance, 0, 0, bicubic, 7);
        for (int i = 0; i < 64; ++i)
          ASSERT_EQ(out[i], area.Block()[i / 8 * kStride + i % 8]) << m.name << " bicubic " << bicubic;
      }
    }
  }
  for (const SearchMember& m : kSearchMembers) {
    // The search member writes bytes, so it cannot go through Predict.
    Block8 out{};
    m.filter(area.Block(), area.Block() + 1, out.data(), kStride, 0, 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], area.Block()[i / 8 * kStride + i % 8]) << m.name;
  }
}

// Bright pairs between dark pixels: set 15, position 3 (-19, 99, 59, -11) overflows a 16-bit sum of
// the positive taps, and the exact value 315 clamps to 255.
TEST(SubpelPrediction, SaturatedSimdSumsStillGive255) {
  PixelArea area;
  // Columns repeat dark, dark, bright, bright. Output 1 is column 6, where columns 6 and 7 are
  // bright and 5 and 8 are dark, so the two positive taps meet 255 and the negative ones meet 0.
  for (std::size_t i = 0; i < area.pixels.size(); ++i)
    area.pixels[i] = (i % kStride) % 4 == 2 || (i % kStride) % 4 == 3 ? 255 : 0;
  // The block starts at column 5, so outputs 1 and 5 have P(0), P(1) bright and P(-1), P(2) dark.
  constexpr int kBrightColumn = 1;
  for (const PredictMember& m : kPredictMembers) {
    // The positive taps give 255 x (99 + 59) = 40290, above the 16-bit limit of 32767. A sum that
    // saturates there still shifts down to 255, whereas one that wrapped would turn negative and
    // clamp to 0.
    const Block16 out = Predict(m.predict, area.Block(), 1, 3, 0, true, 15);
    for (int row = 0; row < 8; ++row) {
      EXPECT_EQ(out[row * 8 + kBrightColumn], 255) << m.name;
      EXPECT_EQ(out[row * 8 + kBrightColumn + 4], 255) << m.name;
    }
    EXPECT_EQ(out, Predict(PredictSubpel8x8_C, area.Block(), 1, 3, 0, true, 15)) << m.name;
  }
}

// Luma vector -3 quarter pixels: full-pixel position 0, second one pixel left, fraction 2.
TEST(SubpelPrediction, NegativeVectorFiltersFromTheLowerAddress) {
  std::mt19937 rng(5);
  PixelArea area = test::RandomArea(rng);
  const std::uint8_t* b = area.Block();
  for (const PredictMember& m : kPredictMembers) {
    const Block16 out = Predict(m.predict, b, -1, 2, 0, false, 0);
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        // The point lies at -3/4 pixel, a quarter of the way from the left pixel to the right one.
        // The left pixel therefore gets 96 of 128, although it is the second pointer.
        const int expected = (96 * b[row * kStride + col - 1] + 32 * b[row * kStride + col] + 64) >> 7;
        ASSERT_EQ(out[row * 8 + col], expected) << m.name;
      }
    // Swapping the two pointers names the same pair of pixels, so the result must not depend on
    // which one comes first.
    for (int distance : kDistances)
      EXPECT_EQ(Predict(m.predict, b, distance, 3, 5, true, 9),
                Predict(m.predict, b + distance, -distance, 3, 5, true, 9))
          << m.name << " distance " << distance;
  }
}

TEST(SubpelPrediction, DownLeftDiagonalStartsOnePixelLeft) {
  std::mt19937 rng(6);
  PixelArea area = test::RandomArea(rng);
  const std::uint8_t* b = area.Block();
  for (const PredictMember& m : kPredictMembers) {
    // Here first is the top right pixel and second the bottom left one. Starting at the lower
    // address, as for a horizontal pair, would read the wrong 2x2 square; the start has to move
    // one pixel left.
    const Block16 out = Predict(m.predict, b, kStride - 1, 4, 2, false, 0);
    // Bilinear 2-D from the 2x2 neighbourhood whose top-left is one pixel left of first.
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        const std::uint8_t* p = b + row * kStride + col - 1;
        const int top = (64 * p[0] + 64 * p[1] + 64) >> 7;
        const int bottom = (64 * p[kStride] + 64 * p[kStride + 1] + 64) >> 7;
        // The horizontal pass is rounded to whole pixels before the vertical one. Summing both
        // passes at full precision and rounding once could differ by one.
        ASSERT_EQ(out[row * 8 + col], (96 * top + 32 * bottom + 64) >> 7) << m.name;
      }
    // The same square can be named from its top left corner with the other diagonal, and bicubic
    // filtering must see it the same way.
    EXPECT_EQ(Predict(m.predict, b, kStride - 1, 4, 2, true, 3), Predict(m.predict, b - 1, kStride + 1, 4, 2, true, 3));
  }
}

TEST(SubpelPrediction, BicubicFollowsTheTapFormulaWithClamping) {
  std::mt19937 rng(8);
  PixelArea area = test::RandomArea(rng);
  const std::uint8_t* b = area.Block();
  // With a distance of one row and fraction 3, the four taps fall on rows -1, 0, 1 and 2 of the
  // column. The outer taps can push the sum outside the pixel range, hence the clamp in the
  // expected value.
  const auto& taps = BicubicTaps[12][3];
  for (const PredictMember& m : kPredictMembers) {
    const Block16 out = Predict(m.predict, b, kStride, 0, 3, true, 12);
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        const std::uint8_t* p = b + row * kStride + col;
        const int sum = taps[0] * p[-kStride] + taps[1] * p[0] + taps[2] * p[kStride] + taps[3] * p[2 * kStride];
        ASSERT_EQ(out[row * 8 + col], std::clamp((sum + 64) >> 7, 0, 255)) << m.name;
      }
  }
}

TEST(SubpelPrediction, FilterSetCountsItsLowByteAndStaysInTheTable) {
  std::mt19937 rng(9);
  PixelArea area = test::RandomArea(rng);
  for (const PredictMember& m : kPredictMembers) {
    // 259 has the low byte 3 and must behave as set 3. 200 fits in a byte but lies beyond the last
    // set, so it must behave as set 16 rather than index past the table.
    EXPECT_EQ(Predict(m.predict, area.Block(), 1, 3, 0, true, 256 + 3),
              Predict(m.predict, area.Block(), 1, 3, 0, true, 3));
    EXPECT_EQ(Predict(m.predict, area.Block(), 1, 3, 0, true, 200),
              Predict(m.predict, area.Block(), 1, 3, 0, true, 16));
  }
}

TEST(SubpelPrediction, EqualPointersWriteNothing) {
  PixelArea area;
  for (const PredictMember& m : kPredictMembers)
    for (bool bicubic : {false, true}) {
      // Distance 0 gives no filter direction, so even the nonzero fractions 2,2 must leave the
      // output alone. Callers cannot count on a plain copy in this case.
      const Block16 out = Predict(m.predict, area.Block(), 0, 2, 2, bicubic, 0);
      for (std::int16_t v : out) ASSERT_EQ(v, -1) << m.name;
    }
  for (const SearchMember& m : kSearchMembers) {
    Block8 out;
    out.fill(7);
    m.filter(area.Block(), area.Block(), out.data(), kStride, 2, 2);
    for (std::uint8_t v : out) ASSERT_EQ(v, 7) << m.name;
  }
}

TEST(SubpelPrediction, SearchFilterIndexFourIsTheRoundedAverage) {
  std::mt19937 rng(10);
  PixelArea area = test::RandomArea(rng);
  const std::uint8_t* b = area.Block();
  for (const SearchMember& m : kSearchMembers) {
    Block8 out{};
    m.filter(b, b + kStride, out.data(), kStride, 0, 4);
    for (int i = 0; i < 64; ++i) {
      const std::uint8_t* p = b + i / 8 * kStride + i % 8;
      // Index 4 has the taps 64 and 64, and (64a + 64b + 64) >> 7 reduces to (a + b + 1) >> 1, so
      // halves round up.
      ASSERT_EQ(out[i], (p[0] + p[kStride] + 1) >> 1) << m.name;
    }
  }
}

// 0 and 255 in a 2x2 pattern: each pass rounds 127.5 up to 128.
TEST(SubpelPrediction, SearchFilterDiagonalRoundsAtEachPass) {
  PixelArea area;
  for (std::size_t i = 0; i < area.pixels.size(); ++i) area.pixels[i] = ((i % kStride) + (i / kStride)) % 2 ? 255 : 0;
  for (const SearchMember& m : kSearchMembers) {
    Block8 out{};
    // Each row of the first pass gives (64 x 255 + 64) >> 7 = 128, and the second pass averages
    // 128 with 128.
    m.filter(area.Block(), area.Block() + kStride + 1, out.data(), kStride, 4, 4);
    for (std::uint8_t v : out) ASSERT_EQ(v, 128) << m.name;
  }
}

// Random and extreme pictures, every direction, fraction pair and filter set.
TEST(SubpelPrediction, SimdMembersEqualThePlainMemberEverywhere) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    for (PixelArea& area : test::PixelAreas(rng, 2)) {
      const std::uint8_t* b = area.Block();
      for (int distance : kDistances)
        for (int xfrac = 0; xfrac < 8; ++xfrac)
          for (int yfrac = 0; yfrac < 8; ++yfrac) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << " distance " << distance << " fractions " << xfrac << "," << yfrac);
            // Odd seeds step through the 17 sets one by one; even seeds take 0, 5, 10 and 15 to
            // keep the run short.
            for (int set = 0; set <= 16; set += seed % 2 ? 1 : 5) {
              const Block16 plain = Predict(PredictSubpel8x8_C, b, distance, xfrac, yfrac, true, set);
              ASSERT_EQ(Predict(PredictSubpel8x8_MMX, b, distance, xfrac, yfrac, true, set), plain) << "set " << set;
              ASSERT_EQ(Predict(PredictSubpel8x8_SSE2, b, distance, xfrac, yfrac, true, set), plain) << "set " << set;
            }
            const Block16 plain = Predict(PredictSubpel8x8_C, b, distance, xfrac, yfrac, false, 0);
            ASSERT_EQ(Predict(PredictSubpel8x8_MMX, b, distance, xfrac, yfrac, false, 0), plain);
            ASSERT_EQ(Predict(PredictSubpel8x8_SSE2, b, distance, xfrac, yfrac, false, 0), plain);
            Block8 search[3];
            for (int i = 0; i < 3; ++i)
              kSearchMembers[i].filter(b, b + distance, search[i].data(), kStride, xfrac, yfrac);
            // Prediction and search results have different element types, so the arrays are
            // compared value by value. This ties the search filter to the bilinear prediction; the
            // two lines below tie its SIMD members to the plain one.
            for (int i = 0; i < 64; ++i) ASSERT_EQ(search[0][i], plain[i]) << "search filter differs from prediction";
            ASSERT_EQ(search[1], search[0]);
            ASSERT_EQ(search[2], search[0]);
          }
    }
  }
}

}  // namespace
}  // namespace vp6
