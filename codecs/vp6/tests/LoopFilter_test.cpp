/*
 * Checks the prediction edge filter, which smooths the two pixels next to a block edge, b and c in
 * a, b | c, d. The raw value is v = (a - d + 3 (c - b) + 4) >> 3; b gains v and c loses it up to
 * the quantizer's limit L, beyond which the move shrinks to zero at 2L, so strong edges stay.
 * FilterAcrossEdge sends hand-made edges through the plain and MMX members in both directions, and
 * a random test compares whole areas. The fixture builds the limit quads before each test.
 */
#include "codecs/vp6/LoopFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace vp6 {
namespace {

constexpr int kStride = 16;  // the prediction scratch area

struct EdgeMember {
  const char* name;
  PredictionEdgeFilterFn cols, rows;
};
const EdgeMember kMembers[] = {{"C", PredictionEdgeFilterCols_C, PredictionEdgeFilterRows_C},
                               {"MMX", PredictionEdgeFilterCols_MMX, PredictionEdgeFilterRows_MMX}};

class LoopFilter : public testing::Test {
 protected:
  void SetUp() override { BuildLoopFilterLimitQuads(); }
};

struct Pair {
  int b, c;
  bool operator==(const Pair&) const = default;
};

// The pixels a, b | c, d at all 12 positions of both edge directions, filtered by each member; every
// member, direction and position must give the same b and c, which are returned.
Pair FilterAcrossEdge(int q, int a, int b, int c, int d) {
  std::vector<Pair> results;
  for (const EdgeMember& m : kMembers) {
    for (bool columns : {true, false}) {
      std::array<std::uint8_t, kStride * 16> area{};
      // A margin of two rows and two columns leaves room for a and b at negative offsets. The 12
      // positions along the edge then occupy 2 to 13 of the 16.
      std::uint8_t* p = area.data() + 2 * kStride + 2;
      const int step = columns ? 1 : kStride, advance = columns ? kStride : 1;
      for (int position = 0; position < 12; ++position) {
        std::uint8_t* at = p + position * advance;
        at[-2 * step] = static_cast<std::uint8_t>(a);
        at[-step] = static_cast<std::uint8_t>(b);
        at[0] = static_cast<std::uint8_t>(c);
        at[step] = static_cast<std::uint8_t>(d);
      }
      (columns ? m.cols : m.rows)(q, p, kStride);
      for (int position = 0; position < 12; ++position) {
        const std::uint8_t* at = p + position * advance;
        EXPECT_EQ(at[-2 * step], a) << m.name;
        EXPECT_EQ(at[step], d) << m.name;
        results.push_back({at[-step], at[0]});
        EXPECT_EQ(results.back(), results.front()) << m.name << " columns " << columns << " position " << position;
      }
    }
  }
  return results.front();
}

// Sides chosen so that the raw filter value is exactly v (b = c, a - d = 8v).
Pair FilterRawValue(int q, int v) { return FilterAcrossEdge(q, 128 + 4 * v, 128, 128, 128 - 4 * v); }

TEST_F(LoopFilter, RawValueNearTwiceTheLimitMovesByOneAndAtTwiceTheLimitNotAtAll) {
  for (int q : {0, 6, 20, 40, 52, 63}) {
    // At q 0 the limit is 14, so twice the limit, 28, gives outer pixels of 240 and 16. Raw values
    // above 31 in size would not fit into the bytes.
    const int limit = LoopFilterLimits[q];
    SCOPED_TRACE(testing::Message() << "q " << q << " limit " << limit);
    for (int sign : {1, -1}) {
      const Pair nearTwice = FilterRawValue(q, sign * (2 * limit - 1));
      EXPECT_EQ(nearTwice.b, 128 + sign);
      EXPECT_EQ(nearTwice.c, 128 - sign);
      const Pair atTwice = FilterRawValue(q, sign * 2 * limit);
      EXPECT_EQ(atTwice.b, 128);
      EXPECT_EQ(atTwice.c, 128);
      const Pair atLimit = FilterRawValue(q, sign * limit);
      EXPECT_EQ(atLimit.b, 128 + sign * limit);
      const Pair small = FilterRawValue(q, sign);
      EXPECT_EQ(small.b, 128 + sign);
    }
  }
}

TEST_F(LoopFilter, FinestQuantizerChangesOnlyRawValuesUpToThree) {
  ASSERT_EQ(LoopFilterLimits[63], 2);
  // With L = 2 the move grows to 2 and then falls back: v = 3 moves by 2 x 2 - 3 = 1, and from 4
  // on nothing moves.
  const struct { int v, move; } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}, {5, 0}, {-3, -1}, {-4, 0}};
  for (const auto& c : cases) EXPECT_EQ(FilterRawValue(63, c.v).b - 128, c.move) << "v " << c.v;
}

TEST_F(LoopFilter, StrongEdgeSurvivesEveryQuantizer) {
  for (int q = 0; q < 64; ++q) {
    // Here v = (0 - 255 + 3 x 255 + 4) >> 3 = 64, far beyond 2 x 14 = 28 at q 0.
    EXPECT_EQ(FilterAcrossEdge(q, 0, 0, 255, 255), (Pair{0, 255})) << q;
  }
}

// Division toward zero would make v 0 and leave both pixels at 100.
TEST_F(LoopFilter, NegativeSumRoundsTowardMinusInfinity) {
  // a - d + 3 (c - b) = -5 gives v = (-5 + 4) >> 3 = -1.
  EXPECT_EQ(FilterAcrossEdge(30, 0, 100, 100, 5), (Pair{99, 101}));
}

TEST_F(LoopFilter, ResultsClampToTheByteRange) {
  // L = 14 at q 0; (112 + 3 + 4) >> 3 = 14, so b = 254 + 14 clamps to 255.
  EXPECT_EQ(FilterAcrossEdge(0, 112, 254, 255, 0), (Pair{255, 241}));
  // The opposite end: (-112 - 3 + 4) >> 3 = -14, so b = 1 - 14 clamps to 0 and c becomes 14.
  EXPECT_EQ(FilterAcrossEdge(0, 0, 1, 0, 112), (Pair{0, 14}));
}

TEST_F(LoopFilter, LimitQuadsHoldFourCopiesOfEachLimit) {
  for (int q = 0; q < 64; ++q)
    for (std::int16_t lane : LoopFilterLimitQuads[q]) EXPECT_EQ(lane, LoopFilterLimits[q]) << q;
}

TEST_F(LoopFilter, SimdMembersEqualThePlainMembersOnRandomAreas) {
  for (int stride : {16, 37, 64}) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      std::mt19937 rng(seed);
      // Small spreads reach the filter's active range; full spreads its clamps.
      std::uniform_int_distribution<int> spread(0, 3);
      const int range = std::array{8, 24, 64, 256}[spread(rng)];
      // The base leaves room for the largest offset, so the sum stays within 0..255 and the cast
      // never wraps. With a range of 256 the base can only be 0.
      std::uniform_int_distribution<int> base(0, 255 - (range - 1)), offset(0, range - 1);
      const int level = base(rng);
      std::vector<std::uint8_t> area(static_cast<std::size_t>(stride) * 16);
      for (auto& p : area) p = static_cast<std::uint8_t>(level + offset(rng));
      for (int q = 0; q < 64; ++q) {
        for (bool columns : {true, false}) {
          std::vector<std::uint8_t> plain = area, simd = area;
          const int at = 2 * stride + 2 + (columns ? 5 : 5 * stride);
          (columns ? PredictionEdgeFilterCols_C : PredictionEdgeFilterRows_C)(q, plain.data() + at, stride);
          (columns ? PredictionEdgeFilterCols_MMX : PredictionEdgeFilterRows_MMX)(q, simd.data() + at, stride);
          // Comparing the whole area also catches writes outside the 12 filtered positions.
          ASSERT_EQ(simd, plain) << "seed " << seed << " q " << q << " stride " << stride << " cols " << columns;
        }
      }
    }
  }
}

TEST_F(LoopFilter, EndSimdSectionMembersReturn) {
  EndSimdSection_C();
  EndSimdSection_MMX();
  // MMX registers share storage with the x87 stack, so MMX state left behind can spoil later x87
  // arithmetic. The volatile operand keeps the product from being computed at compile time.
  volatile double x = 1.5;
  EXPECT_EQ(x * 2, 3.0);  // floating point works after the state clear
}

}  // namespace
}  // namespace vp6
