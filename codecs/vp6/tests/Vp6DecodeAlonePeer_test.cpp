// Our encoder's stream decoded by a program that sets up nothing but the decoder: the same
// pictures as ffmpeg's vp6f decode, frame by frame (ffmpeg's framemd5 of both), for boolean- and
// Huffman-coded tokens.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/vp6/FrameHeaderDecoder.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverClip.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6::test {
namespace {

// The MD5 column of ffmpeg's framemd5 of its input; empty when ffmpeg fails.
std::vector<std::string> FrameHashes(const std::string& input) {
  const std::string command = "ffmpeg -nostdin -v error " + input + " -map 0:v -f framemd5 - | grep -v '^#'";
  std::vector<std::string> hashes;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return hashes;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    const std::size_t comma = text.rfind(',');
    if (comma != std::string::npos) hashes.push_back(text.substr(comma + 1, text.find_last_not_of(" \n") - comma));
  }
  return ::pclose(pipe) == 0 ? hashes : std::vector<std::string>{};
}

// Whether a frame's tokens are Huffman-coded, from its header.
bool HuffmanTokens(const std::vector<std::uint8_t>& frame, FrameHeaderState& header) {
  HeaderBitReader reader;
  HeaderBitsStart(reader, frame.data(), frame.size());
  BoolDecoder decoder;
  return DecodeFrameHeader(header, reader, decoder) == 0 && header.huffmanTokens;
}

struct AloneCase {
  const char* name;
  int width, height, kilobits, frames;
  FOURCC handler;
  bool huffman;  // some frames code their tokens by Huffman (the simple profile's large frames)
};

void PrintTo(const AloneCase& c, std::ostream* os) { *os << c.name; }

class Vp6DecodeAlone : public testing::TestWithParam<AloneCase> {};

TEST_P(Vp6DecodeAlone, OurStreamDecodesToFfmpegsPictures) {
  const AloneCase& c = GetParam();
  ClipOptions options;
  options.reconstructions = false;
  options.handler = c.handler;
  // Moving content: inter frames with vectors, whole and fractional.
  std::vector<std::uint8_t> record = ClipRecord(c.width, c.height, c.kilobits);
  PutWord(record, 0, static_cast<std::int32_t>(c.handler));  // the record names the codec it is for
  const CodedClip clip = CodeClip(record, LavfiPictures("testsrc2", c.width, c.height, c.frames), options);
  ASSERT_TRUE(clip.ok);
  ASSERT_EQ(clip.frames.size(), std::size_t(c.frames));
  FrameHeaderState header;
  int huffmanFrames = 0;
  for (const auto& frame : clip.frames) huffmanFrames += HuffmanTokens(frame, header);
  if (c.huffman)
    EXPECT_GT(huffmanFrames, 0);
  else
    EXPECT_EQ(huffmanFrames, 0);
  const std::string flv = TestFilePath(std::string("decode_alone_") + c.name + ".flv"),
                    frames = TestFilePath(std::string("decode_alone_") + c.name + ".frames"),
                    decoded = TestFilePath(std::string("decode_alone_") + c.name + ".yuv");
  WriteFlv(flv, clip.frames);
  std::FILE* out = std::fopen(frames.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  for (const auto& frame : clip.frames) {
    const std::size_t n = frame.size();
    const std::uint8_t length[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)};
    std::fwrite(length, 1, 4, out);
    std::fwrite(frame.data(), 1, n, out);
  }
  ASSERT_EQ(std::fclose(out), 0);

  const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);
  ASSERT_EQ(std::system((std::string(VP6_DECODE_ALONE) + " '" + frames + "' " + size + " '" + decoded + "'").c_str()), 0);
  const std::vector<std::string> ours = FrameHashes("-f rawvideo -pix_fmt yuv420p -video_size " +
                                                    std::to_string(c.width) + "x" + std::to_string(c.height) + " -i '" +
                                                    decoded + "'");
  const std::vector<std::string> theirs = FrameHashes("-i '" + flv + "'");
  EXPECT_EQ(ours.size(), std::size_t(c.frames));
  EXPECT_EQ(ours, theirs);
  for (const std::string& path : {flv, frames, decoded}) std::remove(path.c_str());
}

// The small clip, the decoder benchmark's 640x480 stream (advanced profile, boolean tokens) and a
// simple-profile stream whose large frames take the Huffman path.
const AloneCase kAloneCases[] = {
    {"Qcif", 176, 144, 300, 20, MakeFourCC('V', 'P', '6', '2'), false},
    {"Vga", 640, 480, 800, 12, MakeFourCC('V', 'P', '6', '2'), false},
    {"VgaSimpleProfile", 640, 480, 3000, 12, MakeFourCC('V', 'P', '6', '0'), true},
};
INSTANTIATE_TEST_SUITE_P(Streams, Vp6DecodeAlone, testing::ValuesIn(kAloneCases),
                         [](const testing::TestParamInfo<AloneCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vp6::test
