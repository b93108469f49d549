/*
 * Holds the plain and SIMD block error kernels to the same results. Random block pairs go through
 * tables of members, and each result is compared with a sum or variance worked out pixel by pixel
 * here, or with the plain member's. The SAD tests also pin where a member may stop early and what
 * its result then means. AVX2 members are run only when the processor reports support, because
 * their instructions would fault elsewhere.
 */
#include "codecs/vp6/BlockErrorKernels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace vp6 {
namespace {

// Two pictures with different strides, so mixed-up strides show.
struct BlockPair {
  // Both buffers have 17 rows. The reference block starts at row 1, column 5, so a 16x16 block
  // ends at byte 61 + 15 x 56 + 15 = 916 of 952; the source block ends at byte 618 of 680.
  static constexpr int kSourceStride = 40, kReferenceStride = 56;
  std::vector<std::uint8_t> source = std::vector<std::uint8_t>(kSourceStride * 17);
  std::vector<std::uint8_t> reference = std::vector<std::uint8_t>(kReferenceStride * 17);
  const std::uint8_t* Source() const { return source.data() + 3; }
  const std::uint8_t* Reference() const { return reference.data() + kReferenceStride + 5; }
  int Difference(int row, int col) const {
    return Source()[row * kSourceStride + col] - Reference()[row * kReferenceStride + col];
  }
  std::uint32_t FullSad(int size) const {
    std::uint32_t sum = 0;
    for (int row = 0; row < size; ++row)
      for (int col = 0; col < size; ++col) sum += static_cast<std::uint32_t>(std::abs(Difference(row, col)));
    return sum;
  }
};

// The clamp keeps each shifted value within a byte: 250 + 12 becomes 255 instead of wrapping to 6.
BlockPair RandomPair(std::mt19937& rng, int spread) {
  BlockPair pair;
  std::uniform_int_distribution<int> value(0, 255), offset(-spread, spread);
  for (auto& p : pair.reference) p = static_cast<std::uint8_t>(value(rng));
  for (std::size_t i = 0; i < pair.source.size(); ++i)
    pair.source[i] =
        static_cast<std::uint8_t>(std::clamp(pair.reference[i % pair.reference.size()] + offset(rng), 0, 255));
  return pair;
}

// With earlyExit set, a member may return a partial sum once that sum is above the threshold;
// without it, the member returns the full SAD whatever the threshold.
struct SadMember {
  const char* name;
  BlockSad8Fn sad;
  bool earlyExit;
};
// The early-exit test picks these entries by index, so their order matters.
const SadMember kSad8[] = {{"C", BlockSad8_C, true}, {"MMX", BlockSad8_MMX, false}, {"SSE2", BlockSad8_SSE2, false}};
// The AVX2 member only where the processor runs it.
const std::vector<SadMember> kSad16 = [] {
  // The plain member must stay at index 0: the early-exit test expects it to compare after each
  // left half, and expects the entries from index 1 on to compare every fourth row.
  std::vector<SadMember> members = {{"C", BlockSad16_C, true}, {"SSE2", BlockSad16_SSE2, true}};
  if (__builtin_cpu_supports("avx2")) members.push_back({"AVX2", BlockSad16_AVX2, true});
  return members;
}();

std::uint32_t Sad(const SadMember& m, const BlockPair& p, std::uint32_t initial, std::uint32_t threshold) {
  return m.sad(p.Source(), BlockPair::kSourceStride, p.Reference(), BlockPair::kReferenceStride, initial, threshold);
}

TEST(BlockErrorKernels, FullThresholdGivesTheFullSadInEveryMember) {
  std::mt19937 rng(1);
  for (int i = 0; i < 50; ++i) {
    const BlockPair pair = RandomPair(rng, i % 2 ? 255 : 12);
    for (const SadMember& m : kSad8) {
      EXPECT_EQ(Sad(m, pair, 0, kFullSadThreshold), pair.FullSad(8)) << m.name;
      // The 8x8 members add the initial value to their result, while the 16x16 members below take
      // the same argument and leave it out.
      EXPECT_EQ(Sad(m, pair, 77, kFullSadThreshold), 77 + pair.FullSad(8)) << m.name;
    }
    for (const SadMember& m : kSad16)
      EXPECT_EQ(Sad(m, pair, 1234, kFullSadThreshold), pair.FullSad(16)) << m.name << ": initial is ignored";
  }
}

TEST(BlockErrorKernels, EarlyExitMembersStopAtTheirFirstCheckAboveTheThreshold) {
  std::mt19937 rng(2);
  const BlockPair pair = RandomPair(rng, 255);
  // The first row's eight differences are also the 16x16 block's first left half.
  std::uint32_t firstRow = 0;
  for (int col = 0; col < 8; ++col) firstRow += static_cast<std::uint32_t>(std::abs(pair.Difference(0, col)));
  const std::uint32_t leftHalf = firstRow;
  // Above 1, the threshold firstRow - 1 is neither zero nor wrapped round to a huge unsigned
  // value.
  ASSERT_GT(firstRow, 1u);
  // The threshold is one below the first row's sum, so the plain member stops there. The MMX and
  // SSE2 members get the same threshold and still return all eight rows.
  EXPECT_EQ(Sad(kSad8[0], pair, 0, firstRow - 1), firstRow);
  EXPECT_EQ(Sad(kSad8[1], pair, 0, firstRow - 1), pair.FullSad(8));
  EXPECT_EQ(Sad(kSad8[2], pair, 0, firstRow - 1), pair.FullSad(8));
  EXPECT_EQ(Sad(kSad16[0], pair, 0, leftHalf - 1), leftHalf) << "16x16 compares after each left half";
  std::uint32_t rows[17] = {};  // SAD of the first n rows
  for (int row = 0; row < 16; ++row) {
    rows[row + 1] = rows[row];
    for (int col = 0; col < 16; ++col) rows[row + 1] += static_cast<std::uint32_t>(std::abs(pair.Difference(row, col)));
  }
  // The second expectation in the loop needs rows 4 to 7 to add something; otherwise the sum after
  // eight rows would still equal the threshold and the member would go on.
  ASSERT_GT(rows[8], rows[4]);
  for (std::size_t m = 1; m < kSad16.size(); ++m) {
    // The threshold is passed within the first row, but the first comparison comes after four
    // rows, so the result is the sum of those four.
    EXPECT_EQ(Sad(kSad16[m], pair, 0, leftHalf - 1), rows[4]) << kSad16[m].name << " compares every fourth row";
    EXPECT_EQ(Sad(kSad16[m], pair, 0, rows[4]), rows[8]) << kSad16[m].name << ": a sum at the threshold goes on";
    // The sums after 4, 8 and 12 rows are all at or below rows[12], so none of the checks stops
    // the member and the last four rows are added too.
    EXPECT_EQ(Sad(kSad16[m], pair, 0, rows[12]), pair.FullSad(16)) << kSad16[m].name << ": no check after the last row";
  }
}

// Whatever the threshold, a result above it means the full SAD is above it, and a result at or
// below it is the full SAD.
TEST(BlockErrorKernels, EveryMemberKeepsTheThresholdContract) {
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    const BlockPair pair = RandomPair(rng, 1 + i % 60);
    for (int size : {8, 16}) {
      const std::uint32_t full = pair.FullSad(size);
      // The range reaches to about twice the full SAD, so thresholds fall on both sides of it; the
      // + 1 also allows one above a full SAD of zero.
      std::uniform_int_distribution<std::uint32_t> around(0, 2 * full + 1);
      const std::uint32_t threshold = around(rng);
      for (const SadMember& m : size == 8 ? std::vector<SadMember>(std::begin(kSad8), std::end(kSad8))
                                          : kSad16) {
        const std::uint32_t result = Sad(m, pair, 0, threshold);
        SCOPED_TRACE(testing::Message() << m.name << " size " << size << " threshold " << threshold << " full "
                                        << full);
        if (full > threshold) {
          // A stopped member may return any partial sum above the threshold. With a full SAD of
          // 1000 and a threshold of 600, results from 601 to 1000 pass.
          EXPECT_GT(result, threshold);
          EXPECT_LE(result, full);
          if (!m.earlyExit) {
            EXPECT_EQ(result, full);
          }
        } else {
          EXPECT_EQ(result, full);
        }
      }
    }
  }
}

// Every count from one reference to several steps of sixteen plus a remainder, against the plain
// member's full SADs.
TEST(BlockErrorKernels, SadRowsGiveThePlainSadOfEveryReference) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  // The widest case fits the reference: round 5 starts at column 8, the last of 63 positions at
  // column 70, and its 16 pixels end at column 85 of 112. Rows 1 to 16 of the 20 are used.
  constexpr int kSourceStride = 24, kReferenceStride = 112, kRows = 20;
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> value(0, 255);
  std::vector<std::uint8_t> source(kSourceStride * 16), reference(kReferenceStride * kRows);
  for (int round = 0; round < 6; ++round) {
    // Round 0 the extremes (255 against 0), then random pictures.
    for (auto& p : source) p = static_cast<std::uint8_t>(round == 0 ? 255 : value(rng));
    // Round 0 gives the largest sum, 256 x 255 = 65280 for a 16x16 block, which is close to the
    // 16-bit limit of 65535.
    for (auto& p : reference) p = static_cast<std::uint8_t>(round == 0 ? 0 : value(rng));
    for (int size : {8, 16}) {
      const BlockSadRowFn row = size == 16 ? BlockSadRow16_AVX2 : BlockSadRow8_AVX2;
      const BlockSad16Fn plain = size == 16 ? BlockSad16_C : BlockSad8_C;
      for (int count : {1, 15, 16, 17, 31, 32, 47, 63}) {
        // Adding the round moves the start by one byte each time, so the row members also meet
        // different alignments.
        const std::uint8_t* start = reference.data() + kReferenceStride + 3 + round;
        std::vector<std::uint32_t> sads(static_cast<std::size_t>(count));
        row(source.data(), kSourceStride, start, kReferenceStride, count, sads.data());
        for (int j = 0; j < count; ++j)
          ASSERT_EQ(sads[static_cast<std::size_t>(j)],
                    plain(source.data(), kSourceStride, start + j, kReferenceStride, 0, kFullSadThreshold))
              << "size " << size << " count " << count << " reference " << j << " round " << round;
      }
    }
  }
}

// 64 times the sum of squares minus the square of the sum is 4096 times the variance of the 64
// differences, which keeps it a whole number. It is at most 64 x 64 x 255 x 255 = 266342400, so
// the cast to 32 bits loses nothing.
std::uint32_t DiffVarianceByFormula(const BlockPair& p) {
  std::int64_t sum = 0, squares = 0;
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      sum += p.Difference(row, col);
      squares += p.Difference(row, col) * p.Difference(row, col);
    }
  return static_cast<std::uint32_t>(64 * squares - sum * sum);
}

const std::vector<BlockDiffVariance8Fn> kDiffVariance = [] {
  std::vector<BlockDiffVariance8Fn> members = {BlockDiffVariance8_C, BlockDiffVariance8_MMX, BlockDiffVariance8_SSE2};
  if (__builtin_cpu_supports("avx2")) members.push_back(BlockDiffVariance8_AVX2);
  return members;
}();
const std::vector<MacroblockVarianceFn> kMacroblockVariance = [] {
  std::vector<MacroblockVarianceFn> members = {MacroblockVariance_C, MacroblockVariance_SSE2};
  if (__builtin_cpu_supports("avx2")) members.push_back(MacroblockVariance_AVX2);
  return members;
}();

std::uint32_t DiffVariance(BlockDiffVariance8Fn member, const BlockPair& p) {
  return member(p.Source(), BlockPair::kSourceStride, p.Reference(), BlockPair::kReferenceStride);
}

TEST(BlockErrorKernels, DiffVarianceOfEqualOrShiftedBlocksIsZero) {
  std::mt19937 rng(4);
  BlockPair pair = RandomPair(rng, 0);
  for (int shift : {0, 9, -9}) {
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        // Keeping the reference within 9 to 246 leaves room for a shift of 9 either way. A clipped
        // pixel would differ by less than the others, and the variance would no longer be zero.
        const int r = std::clamp(int{pair.Reference()[row * BlockPair::kReferenceStride + col]}, 9, 246);
        pair.reference[BlockPair::kReferenceStride + 5 + row * BlockPair::kReferenceStride + col] =
            static_cast<std::uint8_t>(r);
        pair.source[3 + row * BlockPair::kSourceStride + col] = static_cast<std::uint8_t>(r + shift);
      }
    // With every difference equal to 9 the two terms cancel: 64 x 64 x 81 = 331776 and (64 x 9)
    // squared = 331776.
    for (BlockDiffVariance8Fn member : kDiffVariance) EXPECT_EQ(DiffVariance(member, pair), 0u) << shift;
  }
}

TEST(BlockErrorKernels, DiffVarianceMatchesTheFormulaInEveryMember) {
  std::mt19937 rng(5);
  for (int i = 0; i < 100; ++i) {
    const BlockPair pair = RandomPair(rng, i % 3 ? 255 : 20);
    for (BlockDiffVariance8Fn member : kDiffVariance)
      ASSERT_EQ(DiffVariance(member, pair), DiffVarianceByFormula(pair));
  }
  BlockPair extreme;  // one block all 255 against all 0 but one pixel
  std::fill(extreme.source.begin(), extreme.source.end(), 255);
  // This is the block's top left pixel, the one place where the difference is 0. The other 63 are
  // 255, so the result is (64 x 63 - 63 x 63) x 255 x 255 = 63 x 255 x 255.
  extreme.reference[BlockPair::kReferenceStride + 5] = 255;
  for (BlockDiffVariance8Fn member : kDiffVariance) EXPECT_EQ(DiffVariance(member, extreme), 63u * 255 * 255);
}

struct Macroblock {
  static constexpr int kStride = 48;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kStride * 16 + 16);
  const std::uint8_t* At() const { return pixels.data() + 7; }
};

// Adds the variances of the four 8x8 blocks, each with its own mean, so level steps between blocks
// do not count. Block 3 starts at row 8, column 8.
std::uint32_t MacroblockVarianceByFormula(const Macroblock& mb) {
  std::uint32_t total = 0;
  for (int block = 0; block < 4; ++block) {
    std::int64_t sum = 0, squares = 0;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        const int x = mb.At()[(block / 2 * 8 + row) * Macroblock::kStride + block % 2 * 8 + col];
        sum += x;
        squares += x * x;
      }
    total += static_cast<std::uint32_t>(64 * squares - sum * sum);
  }
  return total;
}

TEST(BlockErrorKernels, MacroblockVarianceOfFlatBlocksIsZero) {
  Macroblock mb;
  for (MacroblockVarianceFn member : kMacroblockVariance) {
    // The buffer is filled again for each member, because the pass before left the four-level
    // pattern in it.
    std::fill(mb.pixels.begin(), mb.pixels.end(), 77);
    EXPECT_EQ(member(mb.At(), Macroblock::kStride), 0u);
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 16; ++col)
        mb.pixels[7 + row * Macroblock::kStride + col] = static_cast<std::uint8_t>((row / 8 * 2 + col / 8) * 60);
    // The blocks lie at 0, 60, 120 and 180. A variance over the whole macroblock would be large
    // here; only separate 8x8 variances give zero.
    EXPECT_EQ(member(mb.At(), Macroblock::kStride), 0u) << "each block flat at its own level";
  }
}

TEST(BlockErrorKernels, MacroblockVarianceMatchesTheFormulaInEveryMember) {
  std::mt19937 rng(6);
  std::uniform_int_distribution<int> value(0, 255);
  for (int i = 0; i < 100; ++i) {
    Macroblock mb;
    // Every fourth picture holds only 0 and 255, which drives the sums of squares towards their
    // largest values.
    for (auto& p : mb.pixels) p = static_cast<std::uint8_t>(i % 4 == 0 ? (value(rng) % 2) * 255 : value(rng));
    const std::uint32_t expected = MacroblockVarianceByFormula(mb);
    for (MacroblockVarianceFn member : kMacroblockVariance) ASSERT_EQ(member(mb.At(), Macroblock::kStride), expected);
  }
}

}  // namespace
}  // namespace vp6
