// Our encoder's stream decoded by a program that sets up nothing but the decoder: the same
// pictures as ffmpeg's vp6f decode, frame by frame (ffmpeg's framemd5 of both).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverClip.h"

namespace vp6::test {
namespace {

constexpr int kWidth = 176, kHeight = 144, kFrames = 20;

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

TEST(Vp6DecodeAlone, OurStreamDecodesToFfmpegsPictures) {
  ClipOptions options;
  options.reconstructions = false;
  // Moving content: inter frames with vectors, whole and fractional.
  const CodedClip clip =
      CodeClip(ClipRecord(kWidth, kHeight, 300), LavfiPictures("testsrc2", kWidth, kHeight, kFrames), options);
  ASSERT_TRUE(clip.ok);
  ASSERT_EQ(clip.frames.size(), std::size_t(kFrames));
  const std::string flv = TestFilePath("decode_alone.flv"), frames = TestFilePath("decode_alone.frames"),
                    decoded = TestFilePath("decode_alone.yuv");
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

  const std::string size = std::to_string(kWidth) + " " + std::to_string(kHeight);
  ASSERT_EQ(std::system((std::string(VP6_DECODE_ALONE) + " '" + frames + "' " + size + " '" + decoded + "'").c_str()), 0);
  const std::vector<std::string> ours = FrameHashes("-f rawvideo -pix_fmt yuv420p -video_size " +
                                                    std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -i '" +
                                                    decoded + "'");
  const std::vector<std::string> theirs = FrameHashes("-i '" + flv + "'");
  EXPECT_EQ(ours.size(), std::size_t(kFrames));
  EXPECT_EQ(ours, theirs);
  for (const std::string& path : {flv, frames, decoded}) std::remove(path.c_str());
}

}  // namespace
}  // namespace vp6::test
