#include "codecs/vp6/Tokenizer.h"

#include <gtest/gtest.h>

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
    return TokenizeBlock({&tokens_, &stats_, &runs_, &scan_}, block, plane, above, left);
  }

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

}  // namespace
}  // namespace vp6
