// Frames assembled by the bitstream writers, decoded by ffmpeg's vp6f decoder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/vp6/tests/support/TestFrames.h"

namespace vp6::test {
namespace {

enum class Content { kFlatGrey, kGradient };

struct PeerCase {
  const char* name;
  StreamSetup setup;
  Content content;
};

// DC and AC values per block in coding order (six per macroblock).
std::vector<CoefficientBlock> Blocks(const StreamSetup& s, Content content) {
  std::vector<CoefficientBlock> blocks;
  for (int r = 0; r < s.macroblockRows; ++r)
    for (int c = 0; c < s.macroblockColumns; ++c)
      for (int b = 0; b < 6; ++b) {
        CoefficientBlock block{};
        if (content == Content::kFlatGrey) {
          block[0] = static_cast<std::int16_t>(b < 4 ? -9 : 3);
        } else if (b < 4) {
          const int column = 2 * c + (b & 1), row = 2 * r + (b >> 1);
          block[0] = static_cast<std::int16_t>(-24 + 5 * column + 3 * row);
          block[1] = -2;  // a horizontal ramp inside each block
          if ((row + column) % 3 == 0) block[2] = 1;
          if (column == 2) block[9] = 7;  // a zero run, then a category 2 token
          if (row == 1 && column == 1) block[20] = -40;
          if (row == 0 && column == 0) block[63] = 1;  // no end of block after the last position
        } else {
          block[0] = static_cast<std::int16_t>(b == 4 ? 4 * c - 3 : -2 * r);
          if (c == 1) block[2] = 1;
        }
        blocks.push_back(block);
      }
  return blocks;
}

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class Vp6PeerDecode : public testing::TestWithParam<PeerCase> {};

TEST_P(Vp6PeerDecode, KeyFrameAndNoVectorInterFrameDecodeToTheExpectedPicture) {
  const PeerCase& c = GetParam();
  BitstreamEncoder encoder;
  std::vector<std::uint8_t> output;
  StartKeyFrame(encoder, output, c.setup);
  const std::vector<CoefficientBlock> blocks = Blocks(c.setup, c.content);
  TokenizeIntraBlocks(encoder, blocks);
  const Picture expected = ReconstructIntraBlocks(encoder, blocks);
  std::vector<std::vector<std::uint8_t>> frames;
  frames.push_back(AssembledFrame(encoder, output));
  ASSERT_FALSE(frames.back().empty());
  StartNoVectorInterFrame(encoder, output);
  frames.push_back(AssembledFrame(encoder, output));
  ASSERT_FALSE(frames.back().empty());

  const std::string path = testing::TempDir() + "vp6_peer_" + c.name + ".flv";
  WriteFlv(path, frames);
  const std::vector<Picture> decoded = DecodeWithFfmpeg(path, expected.width, expected.height);
  if (!std::getenv("VP6_KEEP")) std::remove(path.c_str());
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].y, expected.y) << "key frame";
  EXPECT_EQ(decoded[0].u, expected.u) << "key frame";
  EXPECT_EQ(decoded[0].v, expected.v) << "key frame";
  EXPECT_TRUE(decoded[1] == expected) << "inter frame";
}

INSTANTIATE_TEST_SUITE_P(
    Partitions, Vp6PeerDecode,
    testing::Values(
        PeerCase{"SimpleProfileGrey", {2, 3, 40, 6, 0, false, false}, Content::kFlatGrey},
        PeerCase{"SimpleProfileGradient", {2, 3, 40, 6, 0, false, false}, Content::kGradient},
        PeerCase{"HuffmanGrey", {2, 3, 40, 6, 0, false, true}, Content::kFlatGrey},
        PeerCase{"HuffmanGradient", {2, 3, 40, 6, 0, false, true}, Content::kGradient},
        PeerCase{"SinglePartitionGrey", {2, 3, 30, 8, 3, false, false}, Content::kFlatGrey},
        PeerCase{"SinglePartitionGradient", {2, 3, 30, 8, 3, false, false}, Content::kGradient},
        PeerCase{"TwoPartitionsGradient", {2, 3, 30, 8, 3, true, false}, Content::kGradient}),
    [](const testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vp6::test
