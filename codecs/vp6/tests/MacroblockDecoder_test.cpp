// Modes and vectors of one macroblock as the decoder reads them: which candidate searches run,
// and the vectors a four-vector macroblock gives its chroma blocks and the vector map.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/vp6/BoolEncoder.h"
#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/MacroblockDecoder.h"
#include "codecs/vp6/MacroblockModeWriter.h"

namespace vp6 {
namespace {

constexpr int kRow = 3, kColumn = 3;  // the first coded macroblock

// A decoder whose first partition holds the mode (after mode 0, in the context of an all-intra
// grid) and then the given two-bit sub-block codes.
std::unique_ptr<DecoderState> WithMode(int mode, const std::vector<int>& subblockCodes, std::vector<std::uint8_t>& bytes) {
  auto d = std::make_unique<DecoderState>();
  SetDecoderGeometry(*d, 32, 32);
  SetUpMacroblockBlocks(*d, 0, 0);
  ResetKeyFrameModels(d->models.coefficients, d->models.modes, d->models.vectors);
  bytes.assign(64, 0);
  BoolEncoder e;
  BoolEncoderStart(e, bytes.data(), bytes.size());
  WriteMacroblockMode(e, d->models.modes, 0, 1, mode);
  for (int code : subblockCodes) WriteLiteral(e, static_cast<std::uint32_t>(code), 2);
  BoolEncoderFlush(e);
  BoolDecoderStart(d->first, bytes.data(), e.position);
  return d;
}

TEST(MacroblockDecoder, GoldenCandidatesAreSearchedOnlyForModesThatUseThem) {
  const struct {
    int mode;
    bool searched;
  } cases[] = {{kGoldenNoVector, false}, {kIntra, false}, {kInterNoVector, false}, {kGoldenNearest, true},
               {kGoldenNear, true}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes;
    auto d = WithMode(c.mode, {}, bytes);
    d->candidates[2].position = 7;  // left by an earlier macroblock
    ReadMacroblockModeAndVectors(*d, kRow, kColumn);
    ASSERT_EQ(d->mode, c.mode);
    EXPECT_EQ(d->candidates[2].position, c.searched ? 12 : 7) << c.mode;
    EXPECT_EQ(d->grid.modeMap[d->grid.Index(kRow, kColumn)], c.mode);
    for (const DecoderBlock& b : d->blocks) EXPECT_EQ(b.vector, MotionVector{}) << c.mode;
  }
}

TEST(MacroblockDecoder, FourVectorMacroblockOfNoVectorBlocksHasZeroChroma) {
  std::vector<std::uint8_t> bytes;
  auto d = WithMode(kInterFourVector, {0, 0, 0, 0}, bytes);
  ReadMacroblockModeAndVectors(*d, kRow, kColumn);
  ASSERT_EQ(d->mode, kInterFourVector);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(d->blocks[b].mode, kInterNoVector);
  for (int b = 4; b < 6; ++b) {
    EXPECT_EQ(d->blocks[b].mode, kInterFourVector);
    EXPECT_EQ(d->blocks[b].vector, MotionVector{});
  }
  EXPECT_EQ(d->grid.vectorMap[d->grid.Index(kRow, kColumn)], MotionVector{});
}

}  // namespace
}  // namespace vp6
