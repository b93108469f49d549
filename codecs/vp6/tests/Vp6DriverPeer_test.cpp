// The VP6 encoder filter's call order through Vp6DriverProc over ffmpeg-made pictures in every
// format the filter delivers, bottom-up and top-down: every stream, wrapped in FLV, decodes in
// ffmpeg's vp6f decoder to the encoder's reconstruction bit for bit, and upright (FLV's VP6 is
// coded top row first, and so is our reconstruction: row 0 of the source is row 0 of the output).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "codecs/vp6/FrameFlow.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6::test {
namespace {

// kForcedFrame must lie between 1 and kFrames - 1: frame 0 is a key frame anyway, and the checks
// expect key frames at exactly these two places.
constexpr int kWidth = 176, kHeight = 144, kFrames = 60, kForcedFrame = 23;

// Collects the command's standard output as raw bytes. If the pipe cannot be opened the result is
// empty, and the exit status is not reported, so callers judge success by the amount of data.
std::string RunOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    // Appends by length and not as a C string, since raw video contains zero bytes.
    for (std::size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Frames of ffmpeg's testsrc2 in one of its raw formats, top row first.
std::vector<std::vector<std::uint8_t>> RawFrames(const std::string& pixelFormat, std::size_t frameBytes) {
  const std::string command = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) + ":rate=25 -frames:v " + std::to_string(kFrames) +
                              " -f rawvideo -pix_fmt " + pixelFormat + " -";
  const std::string bytes = RunOutput(command);
  std::vector<std::vector<std::uint8_t>> frames;
  // Cuts the output into whole frames and drops an incomplete tail, so output that ends early
  // shows up as a lower frame count.
  for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
    frames.emplace_back(bytes.begin() + at, bytes.begin() + at + frameBytes);
  return frames;
}

// Position of one plane inside a frame buffer; rows follow each other without padding.
struct PlaneLayout {
  std::size_t offset;
  int rowBytes;
  int rows;
};

// Turns the rows of every plane over (a top-down picture into a bottom-up one).
std::vector<std::uint8_t> Flipped(const std::vector<std::uint8_t>& frame, const std::vector<PlaneLayout>& planes) {
  // Rows are turned over within their own plane, so the order of the planes is kept. Bytes not
  // covered by a plane would stay zero.
  std::vector<std::uint8_t> out(frame.size());
  for (const PlaneLayout& p : planes)
    for (int r = 0; r < p.rows; ++r)
      std::memcpy(out.data() + p.offset + static_cast<std::size_t>(p.rows - 1 - r) * p.rowBytes,
                  frame.data() + p.offset + static_cast<std::size_t>(r) * p.rowBytes, p.rowBytes);
  return out;
}

struct FormatCase {
  const char* name;
  const char* pixelFormat;  // ffmpeg's name
  FOURCC compression;
  int bits;
  bool topDown;
  int streams;
  int partitions;
};
// gtest finds this by its name and signature and prints the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

std::vector<PlaneLayout> Planes(const FormatCase& c) {
  const std::size_t luma = static_cast<std::size_t>(kWidth) * kHeight;
  // 12 bits means planar 4:2:0: the chroma planes start at 25344 and 31680. Other formats are one
  // packed plane, with rows of 528 bytes at 24 bits.
  if (c.bits == 12)
    return {{0, kWidth, kHeight}, {luma, kWidth / 2, kHeight / 2}, {luma * 5 / 4, kWidth / 2, kHeight / 2}};
  return {{0, kWidth * c.bits / 8, kHeight}};
}

// Both pictures must have the same, non-zero size. The bytes are promoted to int before the
// subtraction, so negative differences survive for abs.
double MeanAbsoluteDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

class FilterCallOrder : public testing::TestWithParam<FormatCase> {};

// Runs one input format through the whole call order, keeping the coded frames and the encoder's
// reconstruction after each call. Once the codec is closed, both our decoder and ffmpeg have to
// reproduce those reconstructions.
TEST_P(FilterCallOrder, StreamsDecodeToTheReconstructionUpright) {
  const FormatCase& c = GetParam();
  const std::size_t frameBytes = static_cast<std::size_t>(kWidth) * kHeight * c.bits / 8;
  std::vector<std::vector<std::uint8_t>> frames = RawFrames(c.pixelFormat, frameBytes);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
  // The same pictures as planar 4:2:0, top row first, whatever the case's input format is. They
  // serve as the source for the upright check at the end.
  const std::vector<std::vector<std::uint8_t>> reference = RawFrames("yuv420p", kWidth * kHeight * 3 / 2);
  ASSERT_EQ(reference.size(), frames.size());
  if (c.compression == MakeFourCC('Y', 'V', '1', '2'))
    for (auto& frame : frames) {  // V before U
      const std::size_t luma = kWidth * kHeight;
      std::swap_ranges(frame.begin() + luma, frame.begin() + luma * 5 / 4, frame.begin() + luma * 5 / 4);
    }
  // Only the input is turned over; `reference` stays top row first.
  if (!c.topDown)
    for (auto& frame : frames) frame = Flipped(frame, Planes(c));

  const DWORD_PTR id = OpenCodec();
  ASSERT_NE(id, 0u);
  std::vector<std::uint8_t> record = FilterRecord(kWidth, kHeight, c.streams, c.partitions);
  // The order matters: the settings record and the alpha switch come first, then
  // ICM_COMPRESS_BEGIN with the formats.
  ASSERT_EQ(SetState(id, record), 4400);
  std::int32_t off = 0;
  ASSERT_EQ(Send(id, VP6_SET_ALPHA, P(&off)), 0);
  // On the input side a negative height means top-down for YUV as well as for RGB.
  const BITMAPINFOHEADER input = Header(kWidth, c.topDown ? -kHeight : kHeight, c.compression, c.bits);
  BITMAPINFOHEADER output = input;
  output.biCompression = MakeFourCC('V', 'P', '6', '2');
  ASSERT_EQ(Send(id, ICM_COMPRESS_BEGIN, P(&input), P(&output)), 0);

  CompressCall call(input, c.streams);
  // Indexed by stream, then by frame; the reconstructions run in parallel to it.
  std::vector<std::vector<std::vector<std::uint8_t>>> coded(c.streams);
  std::vector<std::vector<Picture>> reconstructions(c.streams);
  for (int f = 0; f < kFrames; ++f) {
    // The record changes in the middle of the run, and the flag check below still expects no key
    // frame at 40, so accepting it must not restart the stream.
    if (f == 40) {  // the filter re-sends its record when a setting changes
      PutWord(record, 28, 250);
      ASSERT_EQ(SetState(id, record), 4400);
    }
    // The time goes into the first of two words. The last frame's value, 59 * 400000 = 23600000,
    // still fits there, so the second stays 0.
    const std::uint32_t time[2] = {static_cast<std::uint32_t>(f * 400000), 0};
    ASSERT_EQ(Send(id, VP6_SET_FRAME_TIME, P(time), 8), 0);
    ASSERT_EQ(call.Run(id, frames[f].data(), f == kForcedFrame ? AVIIF_KEYFRAME : 0), 0) << "frame " << f;
    EXPECT_EQ(call.flags, f == 0 || f == kForcedFrame ? AVIIF_KEYFRAME : 0u) << "frame " << f;
    for (int s = 0; s < c.streams; ++s) {
      coded[s].push_back(call.Frame(s));
      // Must hold before the next line reads the frame's first byte.
      ASSERT_FALSE(coded[s].back().empty()) << "stream " << s << " frame " << f;
      // The top bit of a VP6 frame's first byte is clear for a key frame and set for an inter
      // frame.
      EXPECT_EQ((coded[s].back()[0] & 0x80) == 0, f == 0 || f == kForcedFrame) << "frame type of frame " << f;
      // Taken right after the call, because the next frame replaces the encoder's last
      // reconstruction.
      reconstructions[s].push_back(FramePicture(Instance(id).contexts->coding.First(s).state->last));
    }
  }
  EXPECT_EQ(Send(id, ICM_COMPRESS_END), 0);
  EXPECT_EQ(CloseCodec(id), 1);

  for (int s = 0; s < c.streams; ++s) {
    EXPECT_EQ(OurDecodeMismatch(coded[s], reconstructions[s]), "") << "stream " << s;
    const std::string path = TestFilePath(std::string("vp6_driver_") + c.name + "_" + std::to_string(s) + ".flv");
    WriteFlv(path, coded[s]);
    const std::vector<Picture> decoded = DecodeWithFfmpeg(path, kWidth, kHeight);
    // ffprobe prints one line of flags per packet, in which K marks a key frame. This has to run
    // before the file is removed below.
    const std::string flags = RunOutput("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" +
                                        path + "'");
    std::remove(path.c_str());
    // The loop after it indexes both lists by the same frame number, so the counts have to agree
    // first.
    ASSERT_EQ(decoded.size(), reconstructions[s].size()) << "stream " << s;
    for (std::size_t f = 0; f < decoded.size(); ++f) {
      ASSERT_TRUE(decoded[f] == reconstructions[s][f]) << "stream " << s << " frame " << f;
    }
    std::istringstream lines(flags);
    std::string line;
    for (int f = 0; std::getline(lines, line); ++f)
      EXPECT_EQ(line.find('K') != std::string::npos, f == 0 || f == kForcedFrame) << "packet " << f;
    // Upright: the decoded luma is near the source's and far from its upside-down copy.
    const std::vector<std::uint8_t> source(reference[10].begin(), reference[10].begin() + kWidth * kHeight);
    // Encoder and decoder could agree on a picture that is upside down, so the comparison has to
    // be made with the source itself. If the upright difference is 4, the one against the turned
    // copy must exceed 12.
    const std::vector<std::uint8_t> upsideDown = Flipped(source, {{0, kWidth, kHeight}});
    const double near = MeanAbsoluteDifference(decoded[10].y, source);
    EXPECT_LT(near, 6.0) << "stream " << s;
    EXPECT_GT(MeanAbsoluteDifference(decoded[10].y, upsideDown), 3 * near) << "stream " << s;
  }
}

constexpr FOURCC kI420 = MakeFourCC('I', '4', '2', '0');
constexpr FOURCC kYV12 = MakeFourCC('Y', 'V', '1', '2');
constexpr FOURCC kYUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr FOURCC kUYVY = MakeFourCC('U', 'Y', 'V', 'Y');

// The case name becomes part of the test name and of the FLV file name, so it must be unique and
// made of letters and digits. The YV12 cases also ask ffmpeg for yuv420p and have their chroma
// planes swapped in the test.
INSTANTIATE_TEST_SUITE_P(
    FilterFormats, FilterCallOrder,
    testing::Values(FormatCase{"I420BottomUp", "yuv420p", kI420, 12, false, 1, 1},
                    FormatCase{"I420TopDown", "yuv420p", kI420, 12, true, 1, 1},
                    FormatCase{"YV12BottomUp", "yuv420p", kYV12, 12, false, 1, 1},
                    FormatCase{"YV12TopDown", "yuv420p", kYV12, 12, true, 1, 1},
                    FormatCase{"YUY2BottomUp", "yuyv422", kYUY2, 16, false, 1, 1},
                    FormatCase{"YUY2TopDown", "yuyv422", kYUY2, 16, true, 1, 1},
                    FormatCase{"UYVYBottomUp", "uyvy422", kUYVY, 16, false, 1, 1},
                    FormatCase{"UYVYTopDown", "uyvy422", kUYVY, 16, true, 1, 1},
                    FormatCase{"RGB24BottomUp", "bgr24", BI_RGB, 24, false, 1, 1},
                    FormatCase{"RGB24TopDown", "bgr24", BI_RGB, 24, true, 1, 1},
                    FormatCase{"RGB32BottomUp", "bgra", BI_RGB, 32, false, 1, 1},
                    FormatCase{"RGB32TopDown", "bgra", BI_RGB, 32, true, 1, 1},
                    FormatCase{"I420ThreeStreamsTwoPartitions", "yuv420p", kI420, 12, false, 3, 6},
                    FormatCase{"RGB32ThreeStreamsTwoPartitions", "bgra", BI_RGB, 32, true, 3, 6}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// With alpha on, stream 0 carries the colour frame's 3-byte size, the colour frame and the alpha
// frame, which is the FLV layout of VP6 with alpha (codec id 5).
TEST(AlphaPeer, AlphaPlaneDecodesInVp6aToTheAlphaReconstruction) {
  constexpr int kAlphaFrames = 20;
  const std::size_t frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  std::vector<std::vector<std::uint8_t>> frames = RawFrames("bgra", frameBytes);
  ASSERT_GE(frames.size(), static_cast<std::size_t>(kAlphaFrames));
  // Replaces the alpha bytes of ffmpeg's pictures with a diagonal ramp that moves by 3 per frame
  // and wraps at 256.
  for (int f = 0; f < kAlphaFrames; ++f)
    for (int r = 0; r < kHeight; ++r)
      for (int x = 0; x < kWidth; ++x) frames[f][(r * kWidth + x) * 4 + 3] = static_cast<std::uint8_t>(x + r + 3 * f);

  const DWORD_PTR id = OpenCodec();
  std::vector<std::uint8_t> record = FilterRecord(kWidth, kHeight);
  ASSERT_EQ(SetState(id, record), 4400);
  std::int32_t on = 1;
  ASSERT_EQ(Send(id, VP6_SET_ALPHA, P(&on)), 0);
  const BITMAPINFOHEADER input = Header(kWidth, -kHeight, BI_RGB, 32);
  ASSERT_EQ(Send(id, ICM_COMPRESS_BEGIN, P(&input), 0), 0);
  // Asserted because the loop below dereferences the alpha contexts for each frame.
  ASSERT_TRUE(Instance(id).alphaContexts);
  CompressCall call(input, 1);
  std::vector<std::vector<std::uint8_t>> coded;
  std::vector<std::vector<std::uint8_t>> alpha;
  std::vector<std::vector<std::uint8_t>> colourFrames, alphaFrames;
  std::vector<Picture> colour;
  for (int f = 0; f < kAlphaFrames; ++f) {
    // Frame 9 is forced to be a key frame, which has to reach the alpha stream as well as the
    // colour stream.
    ASSERT_EQ(call.Run(id, frames[f].data(), f == 9 ? AVIIF_KEYFRAME : 0), 0);
    coded.push_back(call.Frame(0));
    const std::vector<std::uint8_t>& out = coded.back();
    ASSERT_GT(out.size(), 3u);
    // The colour size has its highest byte first: 0x00 0x01 0x20 means 288 bytes, so the alpha
    // frame would start at offset 291.
    const std::uint32_t g = static_cast<std::uint32_t>(out[0]) << 16 | out[1] << 8 | out[2];
    EXPECT_EQ(g, StreamFrameBytes(*Instance(id).contexts, 0));
    EXPECT_EQ(out.size(), 3 + g + StreamFrameBytes(*Instance(id).alphaContexts, 0));
    // The alpha frame carries its own frame type bit, in the first byte behind the colour frame.
    EXPECT_EQ((out[3 + g] & 0x80) == 0, f == 0 || f == 9) << "alpha frame type of frame " << f;
    // Alpha is coded as the luma plane of a picture of its own, so only `y` is kept.
    alpha.push_back(FramePicture(Instance(id).alphaContexts->coding.First(0).state->last).y);
    colour.push_back(FramePicture(Instance(id).contexts->coding.First(0).state->last));
    // Splits the packet into two plain VP6 streams, without the 3-byte size, so that our decoder
    // can take each by itself.
    colourFrames.emplace_back(out.begin() + 3, out.begin() + 3 + g);
    alphaFrames.emplace_back(out.begin() + 3 + g, out.end());
  }
  Send(id, ICM_COMPRESS_END);
  CloseCodec(id);

  EXPECT_EQ(OurDecodeMismatch(colourFrames, colour), "");
  const std::vector<Picture> ourAlpha = DecodeWithOurDecoder(alphaFrames);
  ASSERT_EQ(ourAlpha.size(), alpha.size());
  for (std::size_t f = 0; f < alpha.size(); ++f) EXPECT_TRUE(ourAlpha[f].y == alpha[f]) << "our alpha of frame " << f;

  const std::string path = TestFilePath("vp6_driver_alpha.flv");
  // Here the frames are written whole, including the size prefix, because codec id 5 expects that
  // layout.
  WriteFlv(path, coded, 5);
  const std::vector<std::vector<std::uint8_t>> decodedAlpha = DecodeAlphaWithFfmpeg(path, kWidth, kHeight);
  std::remove(path.c_str());
  ASSERT_EQ(decodedAlpha.size(), alpha.size());
  for (std::size_t f = 0; f < alpha.size(); ++f) ASSERT_TRUE(decodedAlpha[f] == alpha[f]) << "alpha of frame " << f;
  // The ramp survives the coding: alpha grows to the right.
  EXPECT_LT(decodedAlpha[5][kWidth * 70 + 10], decodedAlpha[5][kWidth * 70 + 150]);
}

}  // namespace
}  // namespace vp6::test
