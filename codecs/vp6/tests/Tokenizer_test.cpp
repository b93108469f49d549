#include "codecs/vp6/Tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "codecs/vp6/ModelTables.h"
#include "codecs/vp6/TokenTable.h"

namespace vp6 {
namespace {

class TokenizerTest : public testing::Test {
 protected:
  void SetUp() override {
    BuildTokenTable();
    BuildScanTables(kDefaultScanBands, 6, scan_);
  }
  int Tokenize(const std::int16_t* block, int plane, int above = 0, int left = 0) {
    return TokenizeBlock({&tokens_, &stats_, &runs_, &scan_, mask_}, block, plane, above, left);
  }

  NonZeroMaskFn mask_ = NonZeroMask_C;

  std::vector<TokenRecord> tokens_;
  TokenStatistics stats_;
  ZeroRunTrackers runs_;
  ScanTables scan_;
};

TEST_F(TokenizerTest, SeventyFourZeroDcsMakeOneRunAndTheNextStartsAnother) {
  const std::int16_t empty[64] = {};
  for (int i = 0; i < 75; ++i) Tokenize(empty, 1);
  runs_.Close(tokens_);
  // Each block: a DC ZERO, then an end of block at index 1.
  ASSERT_EQ(tokens_.size(), 150u);
  EXPECT_EQ(tokens_[0].extra, 74);
  EXPECT_EQ(tokens_[148].token, kZeroToken);
  EXPECT_EQ(tokens_[148].extra, 1);
  EXPECT_EQ(stats_.dcRunStarts[1][kZeroToken], 2u);
  EXPECT_EQ(stats_.dc[1][kZeroToken], 75u);
  // The first-AC end-of-block runs close the same way.
  EXPECT_EQ(tokens_[1].extra, 74);
  EXPECT_EQ(tokens_[149].extra, 1);
  EXPECT_EQ(stats_.acRunStarts[1][0][0][kEndOfBlockToken], 2u);
  EXPECT_EQ(stats_.ac[1][0][0][kEndOfBlockToken], 75u);
}

TEST_F(TokenizerTest, NonZeroDcClosesThePendingRunOfItsPlaneOnly) {
  const std::int16_t empty[64] = {};
  std::int16_t dc[64] = {};
  dc[0] = 3;
  Tokenize(empty, 0);
  Tokenize(empty, 1);
  Tokenize(empty, 0);
  Tokenize(dc, 0);
  EXPECT_EQ(tokens_[0].extra, 2);  // luma run of two, closed by the non-zero DC
  EXPECT_EQ(tokens_[2].extra, 0);  // chroma run still open
  runs_.Close(tokens_);
  EXPECT_EQ(tokens_[2].extra, 1);
}

TEST_F(TokenizerTest, LastCoefficientAtIndex63GetsNoEndOfBlock) {
  std::int16_t block[64] = {};
  block[0] = -5;
  block[63] = 2;
  EXPECT_EQ(Tokenize(block, 0), scan_.countIndex[63]);
  ASSERT_EQ(tokens_.size(), 3u);
  EXPECT_EQ(tokens_[1].token, kZeroToken);
  EXPECT_EQ(tokens_[1].extra, 61);  // 62 zeros from index 1
  EXPECT_EQ(tokens_[2].token, 2);
  EXPECT_EQ(stats_.runLengths[0][62], 1u);
}

TEST_F(TokenizerTest, RecordsTokensBandsContextsAndFlags) {
  std::int16_t block[64] = {};
  block[0] = 1;
  block[1] = 1;
  block[3] = -7;
  EXPECT_EQ(Tokenize(block, 0, 1, 0), scan_.countIndex[4]);
  ASSERT_EQ(tokens_.size(), 5u);
  EXPECT_EQ(tokens_[0].aboveFlag, 1);
  EXPECT_EQ(tokens_[0].leftFlag, 0);
  EXPECT_EQ(tokens_[1].token, kOneToken);
  EXPECT_EQ(tokens_[2].token, kZeroToken);
  EXPECT_EQ(tokens_[2].extra, 0);
  EXPECT_EQ(tokens_[3].token, 6);  // category 2 holds 7..10
  EXPECT_EQ(tokens_[3].extra, 1);  // offset 0, negative
  EXPECT_EQ(tokens_[4].token, kEndOfBlockToken);
  EXPECT_EQ(stats_.ac[0][1][0][kOneToken], 1u);        // after the DC ONE, band 0
  EXPECT_EQ(stats_.ac[0][1][1][kZeroToken], 1u);       // after ONE, band of index 2
  EXPECT_EQ(stats_.ac[0][0][1][6], 1u);                // after the zero run
  EXPECT_EQ(stats_.ac[0][2][1][kEndOfBlockToken], 1u);  // index 4
  EXPECT_EQ(stats_.acRunStarts[0][2][1][kEndOfBlockToken], 1u);
  EXPECT_EQ(stats_.runLengths[0][1], 1u);
}

// A fitted scan: zig-zag 12 first, then 3, then the rest in order (1 at scan index 3).
TEST_F(TokenizerTest, FittedScanOrdersTheTokensAndTheRuns) {
  std::uint8_t bands[64];
  std::fill(bands, bands + 64, 9);
  bands[12] = 0;
  bands[3] = 4;
  BuildScanTables(bands, 6, scan_);
  for (NonZeroMaskFn mask : {NonZeroMask_C, NonZeroMask_SSE2}) {
    mask_ = mask;
    tokens_.clear();
    std::int16_t block[64] = {};
    block[12] = 3;
    block[1] = -1;
    EXPECT_EQ(Tokenize(block, 0), scan_.countIndex[3]);
    ASSERT_EQ(tokens_.size(), 5u);
    EXPECT_EQ(tokens_[1].token, 3);  // zig-zag 12 at scan index 1
    EXPECT_EQ(tokens_[2].token, kZeroToken);
    EXPECT_EQ(tokens_[2].extra, 0);  // scan index 2 (zig-zag 3)
    EXPECT_EQ(tokens_[3].token, kOneToken);
    EXPECT_EQ(tokens_[3].extra, 1);  // negative
    EXPECT_EQ(tokens_[4].token, kEndOfBlockToken);
  }
}

// Both members over blocks with values at the lane and register edges, extremes and random fill.
TEST(NonZeroMask, SimdMemberMatchesThePlainMember) {
  std::vector<std::array<std::int16_t, 64>> blocks(1);
  for (int j : {0, 1, 7, 8, 15, 16, 31, 32, 47, 48, 62, 63}) {
    std::array<std::int16_t, 64> block{};
    block[j] = j % 2 ? -32768 : 32767;
    blocks.push_back(block);
    block.fill(1);
    block[j] = 0;
    blocks.push_back(block);
  }
  std::mt19937 rng(3);
  for (int density : {2, 8, 32, 64})
    for (int i = 0; i < 50; ++i) {
      std::array<std::int16_t, 64> block{};
      for (auto& v : block)
        if (static_cast<int>(rng() % 64) < density) v = static_cast<std::int16_t>(static_cast<int>(rng() % 65536) - 32768);
      blocks.push_back(block);
    }
  for (const auto& block : blocks) {
    std::uint64_t expected = 0;
    for (int j = 0; j < 64; ++j)
      if (block[j] != 0) expected |= std::uint64_t{1} << j;
    EXPECT_EQ(NonZeroMask_C(block.data()), expected);
    EXPECT_EQ(NonZeroMask_SSE2(block.data()), expected);
  }
}

}  // namespace
}  // namespace vp6
