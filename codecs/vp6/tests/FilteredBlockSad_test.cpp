/*
 * Compares every FilteredBlockSad member with a two-step model that first filters an 8 x 8
 * prediction from two reference pointers and then takes its SAD against the source.
 * ForEveryFilterCase supplies the pictures, pointer distances and fractions. The 16 x 8 member is
 * held to the sum of two plain 8 x 8 results. A final case uses a low threshold, where the members
 * are allowed to differ.
 */
#include "codecs/vp6/FilteredBlockSad.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "codecs/vp6/BlockErrorKernels.h"
#include "codecs/vp6/SubpelPrediction.h"
#include "codecs/vp6/tests/PixelSamples.h"

namespace vp6 {
namespace {

using test::PixelArea;
constexpr int kStride = PixelArea::kStride;
// Distance from the first reference pointer to the second: the eight neighbours of a sample, so
// kStride + 1 is one down and one to the right.
const int kDistances[] = {1, -1, kStride, -kStride, kStride + 1, kStride - 1, -kStride - 1, -kStride + 1};

struct Member {
  const char* name;
  FilteredBlockSad8Fn sad;
};
// The AVX2 member only where the processor runs it.
const std::vector<Member> kMembers = [] {
  std::vector<Member> members = {
      {"C", FilteredBlockSad8_C}, {"MMX", FilteredBlockSad8_MMX}, {"SSE2", FilteredBlockSad8_SSE2}};
  if (__builtin_cpu_supports("avx2")) members.push_back({"AVX2", FilteredBlockSad8_AVX2});
  return members;
}();

// The prediction is packed 8 to a row, hence the stride of 8 beside the source's kStride. The full
// threshold makes the result the complete sum.
std::uint32_t SadAgainstFilter(PixelArea& source, const std::uint8_t* first, int distance, int xfrac, int yfrac) {
  std::array<std::uint8_t, 64> predicted{};
  FilterBlockBilinear_C(first, first + distance, predicted.data(), kStride, xfrac, yfrac);
  return BlockSad8_C(source.Block(), kStride, predicted.data(), 8, 0, kFullSadThreshold);
}

// check(source, first, distance, xfrac, yfrac, trace) over every pattern and random picture,
// pointer distance and fraction.
template <typename Check>
void ForEveryFilterCase(Check check) {
  // References and sources are paired by index, which relies on both calls returning equally many
  // areas. Each pair is checked with 8 distances and 64 fractions, 512 cases.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    auto references = test::PixelAreas(rng, 2);
    auto sources = test::PixelAreas(rng, 2);
    for (std::size_t i = 0; i < references.size(); ++i)
      for (int distance : kDistances)
        for (int xfrac = 0; xfrac < 8; ++xfrac)
          for (int yfrac = 0; yfrac < 8; ++yfrac)
            check(sources[i], references[i].Block(), distance, xfrac, yfrac,
                  testing::Message() << "seed " << seed << " distance " << distance << " " << xfrac << "," << yfrac);
  }
}

TEST(FilteredBlockSad, EveryMemberGivesTheSadOfTheFilteredPrediction) {
  ForEveryFilterCase([](PixelArea& source, const std::uint8_t* first, int distance, int xfrac, int yfrac,
                        const testing::Message& trace) {
    const std::uint32_t expected = SadAgainstFilter(source, first, distance, xfrac, yfrac);
    for (const Member& m : kMembers)
      ASSERT_EQ(m.sad(source.Block(), kStride, first, first + distance, kStride, xfrac, yfrac, kFullSadThreshold),
                expected)
          << m.name << " " << trace;
  });
}

TEST(FilteredBlockSad, TheTwoBlockMemberGivesTheSumOfBothBlocks) {
  // Running the member without AVX2 would stop the whole test program on an illegal instruction.
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  ForEveryFilterCase([](PixelArea& area, const std::uint8_t* first, int distance, int xfrac, int yfrac,
                        const testing::Message& trace) {
    const std::uint8_t* source = area.Block();
    // With distance 0 both pointers address the same block, so the pass without filtering is
    // covered as well.
    for (int d : {distance, 0}) {  // 0: no filter
      const std::uint32_t expected =
          FilteredBlockSad8_C(source, kStride, first, first + d, kStride, xfrac, yfrac, kFullSadThreshold) +
          FilteredBlockSad8_C(source + 8, kStride, first + 8, first + 8 + d, kStride, xfrac, yfrac, kFullSadThreshold);
      ASSERT_EQ(FilteredBlockSad16x8_AVX2(source, kStride, first, first + d, kStride, xfrac, yfrac, kFullSadThreshold),
                expected)
          << trace;
    }
  });
}

TEST(FilteredBlockSad, BelowTheTrueSadOnlyThePlainMemberStopsEarly) {
  std::mt19937 rng(11);
  PixelArea reference = test::RandomArea(rng), source = test::RandomArea(rng);
  const std::uint8_t* first = reference.Block();
  const std::uint32_t full = SadAgainstFilter(source, first, kStride + 1, 2, 6);
  // A quarter of the true sum lets the plain member pass the threshold partway and return a
  // partial sum, more than the threshold but less than the full SAD. The SIMD members must still
  // return the full sum.
  const std::uint32_t threshold = full / 4;
  const std::uint32_t plain =
      FilteredBlockSad8_C(source.Block(), kStride, first, first + kStride + 1, kStride, 2, 6, threshold);
  EXPECT_GT(plain, threshold);
  EXPECT_LT(plain, full);
  for (std::size_t i = 1; i < kMembers.size(); ++i) {
    const Member& m = kMembers[i];
    EXPECT_EQ(m.sad(source.Block(), kStride, first, first + kStride + 1, kStride, 2, 6, threshold), full) << m.name;
  }
}

}  // namespace
}  // namespace vp6
