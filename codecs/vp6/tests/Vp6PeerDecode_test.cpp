// Frames assembled by the bitstream writers, decoded by ffmpeg's vp6f decoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"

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
        // All 64 positions start at zero, so just the values set below are coded as non-zero.
        CoefficientBlock block{};
        if (content == Content::kFlatGrey) {
          // The same DC in every luma block and another in both chroma planes, with no AC at all,
          // gives a picture without detail.
          block[0] = static_cast<std::int16_t>(b < 4 ? -9 : 3);
        } else if (b < 4) {
          // Turns the macroblock position and block number into a position in the grid of luma
          // blocks. Block 3 of the macroblock at row 1, column 2 is at column 5, row 3, and its DC
          // is -24 + 25 + 9 = 10.
          const int column = 2 * c + (b & 1), row = 2 * r + (b >> 1);
          block[0] = static_cast<std::int16_t>(-24 + 5 * column + 3 * row);
          block[1] = -2;  // a horizontal ramp inside each block
          if ((row + column) % 3 == 0) block[2] = 1;
          if (column == 2) block[9] = 7;  // a zero run, then a category 2 token
          if (row == 1 && column == 1) block[20] = -40;
          if (row == 0 && column == 0) block[63] = 1;  // no end of block after the last position
        } else {
          // The two chroma planes ramp in different directions, U across the columns and V down
          // the rows, so swapped planes cannot go unnoticed.
          block[0] = static_cast<std::int16_t>(b == 4 ? 4 * c - 3 : -2 * r);
          if (c == 1) block[2] = 1;
        }
        blocks.push_back(block);
      }
  return blocks;
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name rather than the
// raw bytes of the structure.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class Vp6PeerDecode : public testing::TestWithParam<PeerCase> {};

TEST_P(Vp6PeerDecode, KeyFrameAndNoVectorInterFramesDecodeToTheExpectedPicture) {
  const PeerCase& c = GetParam();
  BitstreamEncoder encoder;
  std::vector<std::uint8_t> output;
  StartKeyFrame(encoder, output, c.setup);
  const std::vector<CoefficientBlock> blocks = Blocks(c.setup, c.content);
  TokenizeIntraBlocks(encoder, blocks);
  // The expected picture is rebuilt from the same coefficients that were tokenized, before the
  // inter frames are started on the same encoder.
  const Picture expected = ReconstructIntraBlocks(encoder, blocks);
  std::vector<std::vector<std::uint8_t>> frames;
  frames.push_back(AssembledFrame(encoder, output));
  ASSERT_FALSE(frames.back().empty());
  // Neither inter frame changes the picture, so all three frames must decode to the key frame's
  // picture. The first pass keeps the default mode models and the second sends updates, in the
  // order the checks at the end rely on.
  for (const bool countModes : {false, true}) {
    StartNoVectorInterFrame(encoder, output, countModes);
    encoder.previousMode = 7;  // left over from an earlier pass: the frame still starts after mode 0
    frames.push_back(AssembledFrame(encoder, output));
    ASSERT_FALSE(frames.back().empty());
  }

  // Our own decoder goes first, so that a mismatch with it is reported separately from one with
  // ffmpeg.
  EXPECT_EQ(OurDecodeMismatch(frames, {expected, expected, expected}), "");

  const std::string path = TestFilePath(std::string("vp6_peer_") + c.name + ".flv");
  WriteFlv(path, frames);
  const std::vector<Picture> decoded = DecodeWithFfmpeg(path, expected.width, expected.height);
  // Setting VP6_KEEP leaves the stream on disk for inspection. The removal comes before the
  // checks, so a failing check does not leave the file behind.
  if (!std::getenv("VP6_KEEP")) std::remove(path.c_str());
  // Stops the test here when frames are missing, since the lines below index the result.
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded[0].y, expected.y) << "key frame";
  EXPECT_EQ(decoded[0].u, expected.u) << "key frame";
  EXPECT_EQ(decoded[0].v, expected.v) << "key frame";
  EXPECT_TRUE(decoded[1] == expected) << "inter frame on the default mode models";
  EXPECT_TRUE(decoded[2] == expected) << "inter frame with mode model updates";
}

// Every inter mode with whole-pixel vectors (new, candidate, four-vector, golden), so that the
// vector syntax, the candidate search and the mode and vector model updates meet the decoder.
class Vp6PeerModes : public testing::TestWithParam<PeerCase> {};

TEST_P(Vp6PeerModes, InterFrameWithEveryModeDecodesToThePredictedPicture) {
  // The parameter is copied so that its size can be changed: the macroblock list below needs 3
  // rows of 4, while the cases are declared with a smaller picture.
  PeerCase c = GetParam();
  c.setup.macroblockRows = 3;
  c.setup.macroblockColumns = 4;
  BitstreamEncoder encoder;
  std::vector<std::uint8_t> output;
  StartKeyFrame(encoder, output, c.setup);
  const std::vector<CoefficientBlock> blocks = Blocks(c.setup, Content::kGradient);
  TokenizeIntraBlocks(encoder, blocks);
  const Picture key = ReconstructIntraBlocks(encoder, blocks);
  std::vector<std::vector<std::uint8_t>> frames;
  frames.push_back(AssembledFrame(encoder, output));

  InterMacroblock fourVector;
  fourVector.mode = 7;
  // With the nearest (8, 0) the luma vectors sum to (32, 32): a whole-pixel chroma vector.
  const int subModes[4] = {2, 3, 2, 2};
  // The second block has mode 3 and takes the nearest vector, so its entry stays zero. Across, 8 +
  // 8 - 8 + 24 = 32; down, 8 + 0 + 16 + 8 = 32. The average of 8 quarter pels is two luma pixels,
  // or one chroma pixel.
  const MotionVector subVectors[4] = {{8, 8}, {}, {-8, 16}, {24, 8}};
  std::copy(subModes, subModes + 4, fourVector.subModes);
  std::copy(subVectors, subVectors + 4, fourVector.subVectors);
  // Each line is one macroblock row. The new vectors are multiples of 8 quarter pels, so they are
  // whole pixels in chroma as well as luma and need no interpolation.
  const std::vector<InterMacroblock> macroblocks = {
      {2, {8, 0}, {}, {}}, {3, {}, {}, {}}, {0, {}, {}, {}}, {2, {-16, 8}, {}, {}},  // new, nearest, none, new
      {5, {}, {}, {}}, fourVector, {6, {-16, 8}, {}, {}}, {4, {}, {}, {}},   // golden none, four, golden new, near
      {8, {}, {}, {}}, {2, {40, -24}, {}, {}}, {9, {}, {}, {}}, {3, {}, {}, {}},  // golden nearest, long, golden near
  };
  StartInterFrame(encoder, output, macroblocks);
  // The key frame is the only earlier frame, so it serves as both the previous and the golden
  // picture.
  const Picture predicted = PredictInterFrame(encoder, key, key);
  frames.push_back(AssembledFrame(encoder, output));
  ASSERT_FALSE(frames.back().empty());

  // Error resilience: a later key frame sends the saved models again.
  if (c.setup.errorResilient) {
    StartKeyFrame(encoder, output, c.setup);
    // Cleared after the key frame is started and before its tokens are made. The blocks are those
    // of the first frame, so the picture expected is the first key picture again.
    encoder.header.savesCoefficientModels = false;
    TokenizeIntraBlocks(encoder, blocks);
    frames.push_back(AssembledFrame(encoder, output));
  }

  std::vector<Picture> expected = {key, predicted};
  if (c.setup.errorResilient) expected.push_back(key);
  EXPECT_EQ(OurDecodeMismatch(frames, expected), "");

  const std::string path = TestFilePath(std::string("vp6_peer_modes_") + c.name + ".flv");
  WriteFlv(path, frames);
  const std::vector<Picture> decoded = DecodeWithFfmpeg(path, key.width, key.height);
  if (!std::getenv("VP6_KEEP")) std::remove(path.c_str());
  // The count is two or, with error resilience, three, and has to hold before the third picture is
  // read below.
  ASSERT_EQ(decoded.size(), frames.size());
  if (c.setup.errorResilient) {
    EXPECT_TRUE(decoded[2] == key) << "key frame with the saved models";
  }
  EXPECT_TRUE(decoded[0] == key);
  EXPECT_EQ(decoded[1].y, predicted.y);
  EXPECT_EQ(decoded[1].u, predicted.u);

  EXPECT_EQ(decoded[1].v, predicted.v);
}

// Each name ends up in a file name and in a test name, so it must be unique and made of letters,
// digits or underscores. Cases that leave out the last setup value get that member's default.
const PeerCase kCases[] = {
    {"SimpleProfileGrey", {2, 3, 40, 6, 0, false, false}, Content::kFlatGrey},
    {"SimpleProfileGradient", {2, 3, 40, 6, 0, false, false}, Content::kGradient},
    {"HuffmanGrey", {2, 3, 40, 6, 0, false, true}, Content::kFlatGrey},
    {"HuffmanGradient", {2, 3, 40, 6, 0, false, true}, Content::kGradient},
    {"SinglePartitionGrey", {2, 3, 30, 8, 3, false, false}, Content::kFlatGrey},
    {"SinglePartitionGradient", {2, 3, 30, 8, 3, false, false}, Content::kGradient},
    {"TwoPartitionsGradient", {2, 3, 30, 8, 3, true, false}, Content::kGradient},
    {"ErrorResilientGradient", {2, 3, 30, 8, 3, true, false, true}, Content::kGradient},
    {"ErrorResilientHuffman", {2, 3, 40, 6, 0, false, true, true}, Content::kGradient},
};

std::string CaseName(const testing::TestParamInfo<PeerCase>& info) { return info.param.name; }

// The mode test always codes the gradient, so the flat cases would only repeat setups that a
// gradient case already covers. Of the nine cases six remain.
std::vector<PeerCase> GradientCases() {
  std::vector<PeerCase> cases;
  for (const PeerCase& c : kCases)
    if (c.content == Content::kGradient) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Partitions, Vp6PeerDecode, testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Partitions, Vp6PeerModes, testing::ValuesIn(GradientCases()), CaseName);

}  // namespace
}  // namespace vp6::test
