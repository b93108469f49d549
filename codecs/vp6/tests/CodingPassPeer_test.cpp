// Streams of the coding pass decoded by ffmpeg's vp6f decoder: the decoded pictures must equal the
// encoder's reconstruction bit for bit. FLV's VP6 is coded top row first, so row 0 of our source,
// of our reconstruction and of ffmpeg's output are the same row: no picture is turned over.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6::test {
namespace {

// Compares in two steps: OurDecodeMismatch first, then ffmpeg on an FLV file written from the same
// frames. A mismatch in the first does not stop the second. The reconstructions must not be empty,
// since the first one gives the picture size for ffmpeg.
void ExpectDecodesToReconstructions(const std::string& name, const std::vector<std::vector<std::uint8_t>>& frames,
                                    const std::vector<Picture>& reconstructions) {
  EXPECT_EQ(OurDecodeMismatch(frames, reconstructions), "");
  const std::string path = TestFilePath("vp6_coding_" + name + ".flv");
  WriteFlv(path, frames);
  const std::vector<Picture> decoded =
      DecodeWithFfmpeg(path, reconstructions.front().width, reconstructions.front().height);
  // The file goes before the assertions, so a failing comparison leaves nothing behind; setting
  // VP6_KEEP to any value keeps it.
  if (!std::getenv("VP6_KEEP")) std::remove(path.c_str());
  ASSERT_EQ(decoded.size(), reconstructions.size());
  // The count was asserted above, so both vectors can be indexed alike. Comparing inside
  // EXPECT_TRUE keeps a mismatch from printing whole planes.
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    EXPECT_TRUE(decoded[i].y == reconstructions[i].y) << "luma of frame " << i;
    EXPECT_TRUE(decoded[i].u == reconstructions[i].u) << "U of frame " << i;
    EXPECT_TRUE(decoded[i].v == reconstructions[i].v) << "V of frame " << i;
  }
}

double MeanAbsoluteDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  // The bytes are promoted to int before the subtraction, so 3 - 5 gives -2 and counts as 2. The
  // second plane must be at least as long as the first, and the first must not be empty.
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

struct KeyFrameCase {
  const char* name;
  const char* source;
  int width, height;
  int version, profile;
  bool twoPartitions, huffman;
};

// GoogleTest finds this overload by argument type and prints the case name in its messages,
// instead of the raw bytes of the struct.
void PrintTo(const KeyFrameCase& c, std::ostream* os) { *os << c.name; }

class KeyFramePeer : public testing::TestWithParam<KeyFrameCase> {};

// One key frame at each of the quantizer indices 0, 20, 40 and 63.
TEST_P(KeyFramePeer, KeyFramesDecodeToTheReconstruction) {
  const KeyFrameCase& c = GetParam();
  const std::vector<Picture> pictures = LavfiPictures(c.source, c.width, c.height, 1);
  ASSERT_EQ(pictures.size(), 1u);
  StreamContexts contexts;
  // The fields are width, height, streams, slices, threaded, version, profile, two partitions and
  // Huffman tokens. One stream in one unthreaded slice keeps this to the plain serial path.
  StartStreams(contexts, {c.width, c.height, 1, 1, false, c.version, c.profile, c.twoPartitions, c.huffman});
  StreamState& stream = *contexts.First(0).state;
  StandInQuantizerControl control;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<Picture> reconstructions;
  for (int q : {0, 20, 40, 63}) {
    // The header is both input and output of a coding: the pass may move the index or choose the
    // token coder itself. All three fields are therefore set again for each picture, and the index
    // is checked afterwards, because a recoding at another index would leave the intended one
    // untested.
    stream.bitstream.header.keyFrame = true;
    stream.bitstream.header.quantizerIndex = q;
    stream.bitstream.header.huffmanTokens = c.huffman;
    HandOverPicture(contexts, AsPlanar(pictures[0]));
    ASSERT_EQ(EncodeFrames(contexts, control), 0);
    ASSERT_EQ(stream.bitstream.header.quantizerIndex, q);
    frames.push_back(FrameBytes(stream));
    ASSERT_FALSE(frames.back().empty()) << "index " << q;
    reconstructions.push_back(FramePicture(stream.last));
  }
  // The finest index keeps the picture: the comparison below is between real pictures.
  EXPECT_LT(MeanAbsoluteDifference(reconstructions.back().y, pictures[0].y), 2.0);
  // Index 0 must lose something visible, or the quantizer would have had no effect on the pictures
  // compared.
  EXPECT_GT(MeanAbsoluteDifference(reconstructions.front().y, pictures[0].y), 0.5);
  ExpectDecodesToReconstructions(c.name, frames, reconstructions);
}

// Each name becomes part of the test name and of the FLV file name, so it must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    NaturalPictures, KeyFramePeer,
    testing::Values(KeyFrameCase{"Testsrc2Qcif", "testsrc2", 176, 144, 6, 0, false, false},
                    KeyFrameCase{"MandelbrotQcif", "mandelbrot", 176, 144, 6, 0, false, false},
                    KeyFrameCase{"Testsrc2QcifAdvanced", "testsrc2", 176, 144, 8, 3, false, false},
                    KeyFrameCase{"MandelbrotQcifTwoPartitions", "mandelbrot", 176, 144, 8, 3, true, false},
                    KeyFrameCase{"Testsrc2QcifHuffman", "testsrc2", 176, 144, 8, 3, true, true},
                    KeyFrameCase{"MandelbrotVga", "mandelbrot", 640, 480, 6, 0, false, false},
                    KeyFrameCase{"Testsrc2VgaAdvancedHuffman", "testsrc2", 640, 480, 8, 3, true, true},
                    KeyFrameCase{"Testsrc2Hd", "testsrc2", 1280, 720, 6, 0, false, false},
                    KeyFrameCase{"MandelbrotHdAdvanced", "mandelbrot", 1280, 720, 8, 3, false, false},
                    KeyFrameCase{"Testsrc2HdTwoPartitions", "testsrc2", 1280, 720, 8, 3, true, false}),
    [](const testing::TestParamInfo<KeyFrameCase>& info) { return std::string(info.param.name); });

struct InterCase {
  const char* name;
  int version, profile;
  bool loopFilter;  // the prediction edge filter
  int filterMode;   // 0 bilinear, 1 bicubic, 2 automatic
  TestModes modes;
  int goldenEvery;  // a golden refresh every n frames, 0 none
};

void PrintTo(const InterCase& c, std::ostream* os) { *os << c.name; }

class InterFramePeer : public testing::TestWithParam<InterCase> {};

// The test writes the macroblock modes itself, so each case reaches its kind of prediction
// whatever an analysis would choose. Every inter frame builds on earlier reconstructions, so an
// error in one frame can also show in the frames after it.
TEST_P(InterFramePeer, ThirtyFramesDecodeToTheReconstructions) {
  const InterCase& c = GetParam();
  constexpr int kFrames = 30, kWidth = 176, kHeight = 144;
  const std::vector<Picture> pictures = LavfiPictures("testsrc2", kWidth, kHeight, kFrames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
  StreamContexts contexts;
  StartStreams(contexts, {kWidth, kHeight, 1, 1, false, c.version, c.profile, false, false});
  StreamState& stream = *contexts.First(0).state;
  FrameHeaderFields& header = stream.bitstream.header;
  // Profile 0 is kept at filter mode 0 whatever the case says; only the other profile takes the
  // mode from the table.
  header.filter.mode = c.profile != 0 ? c.filterMode : 0;
  if (c.filterMode == 2) {
    header.filter.maxVectorLengthCode = 1;  // bicubic only for components up to 4 quarter pels
    header.filter.varianceThreshold = 16;
  }
  header.filter.selection = 3;
  StandInQuantizerControl control;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<Picture> reconstructions;
  MacroblockGrid& grid = stream.bitstream.grid;
  for (int frame = 0; frame < kFrames; ++frame) {
    header.keyFrame = frame == 0;
    // The index climbs from 30 to 49 and drops back to 30 at frame 20, so consecutive frames are
    // coded with different quantizers.
    header.quantizerIndex = 30 + frame % 20;
    header.loopFilter = c.loopFilter;
    // With goldenEvery 5 the refreshes fall on frames 5, 10, 15, 20 and 25. Testing for 0 first
    // avoids a remainder by zero, and the key frame is left out.
    header.goldenRefresh = !header.keyFrame && c.goldenEvery != 0 && frame % c.goldenEvery == 0;
    // The modes have to be in the grid before EncodeFrames codes from it. The key frame gets none,
    // as it predicts from no other frame.
    if (!header.keyFrame) WriteTestModes(grid, c.modes, frame);
    HandOverPicture(contexts, AsPlanar(pictures[frame]));
    ASSERT_EQ(EncodeFrames(contexts, control), 0);
    frames.push_back(FrameBytes(stream));
    ASSERT_FALSE(frames.back().empty()) << "frame " << frame;
    reconstructions.push_back(FramePicture(stream.last));
  }
  ExpectDecodesToReconstructions(c.name, frames, reconstructions);
}

// The version 6 cases use profile 0 without the edge filter; the version 8 cases use profile 3 and
// vary the edge filter and the filter mode.
INSTANTIATE_TEST_SUITE_P(
    TestWrittenModes, InterFramePeer,
    testing::Values(InterCase{"AllNoVector", 6, 0, false, 0, TestModes::kNoVector, 0},
                    InterCase{"AllIntra", 6, 0, false, 0, TestModes::kIntra, 0},
                    InterCase{"FullPelSimple", 6, 0, false, 0, TestModes::kFullPel, 0},
                    InterCase{"HalfPelSimple", 6, 0, false, 0, TestModes::kHalfPel, 0},
                    InterCase{"QuarterPelSimple", 6, 0, false, 0, TestModes::kQuarterPel, 0},
                    InterCase{"QuarterPelBilinear", 8, 3, false, 0, TestModes::kQuarterPel, 0},
                    // Without the edge filter the header is made to say bilinear (what the coder predicts with).
                    InterCase{"BicubicModeWithoutEdgeFilter", 8, 3, false, 1, TestModes::kQuarterPel, 0},
                    InterCase{"QuarterPelBicubicEdgeFilter", 8, 3, true, 1, TestModes::kQuarterPel, 0},
                    InterCase{"HalfPelBicubicEdgeFilter", 8, 3, true, 1, TestModes::kHalfPel, 0},
                    InterCase{"FullPelEdgeFilter", 8, 3, true, 0, TestModes::kFullPel, 0},
                    InterCase{"QuarterPelAutomaticEdgeFilter", 8, 3, true, 2, TestModes::kQuarterPel, 0},
                    InterCase{"FourVectorsSimple", 6, 0, false, 0, TestModes::kMixed, 0},
                    InterCase{"FourVectorsBicubicEdgeFilter", 8, 3, true, 1, TestModes::kMixed, 0},
                    InterCase{"GoldenAfterRefresh", 6, 0, false, 0, TestModes::kGolden, 5},
                    InterCase{"GoldenAdvanced", 8, 3, true, 2, TestModes::kGolden, 7}),
    [](const testing::TestParamInfo<InterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vp6::test
