// Clips of ffmpeg's test sources coded through Vp6DriverProc with the buffer model on: the rate
// over the clip (ffprobe's packet sizes), the key frames (ffprobe's key flags), the coded size
// changing only at key frames, and every frame decoded by ffmpeg equal to the encoder's
// reconstruction at its coded size.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverClip.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"
#include "media/framework/testsupport/TestFolder.h"

namespace vp6::test {
namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 300;
// Of the target, over a clip. The buffer model holds the rate over its buffer, not over any clip:
// starting at 1 second of bits, it lends about its level above the drop mark (0.75 seconds) over
// the ten seconds, 7.5 % of the target, or saves the quarter second up to its optimal level,
// 2.5 %; 10 % leaves room for the frame at the end.
constexpr double kRateTolerance = 0.1;

// The checks every coded clip passes: ffprobe sees each coded frame with the driver's key flag,
// the coded size changes only at key frames, and ffmpeg's pictures equal the reconstructions.
// Gives ffprobe's rate over the clip's duration.
double CheckPeerDecode(const CodedClip& clip, int inputFrames) {
  const lvtest::TestFolder folder;
  const std::string path = (folder.Path() / "clip.flv").string();
  WriteFlv(path, clip.frames);
  const std::vector<Packet> packets = ProbePackets(path);
  const std::vector<Picture> decoded = DecodeAtCodedSizes(path, clip.reconstructions);

  EXPECT_EQ(packets.size(), clip.frames.size());
  double bits = 0;
  for (std::size_t i = 0; i < packets.size() && i < clip.keys.size(); ++i) {
    bits += packets[i].size * 8.0;
    EXPECT_EQ(packets[i].key, clip.keys[i]) << "coded frame " << i;
  }
  for (std::size_t i = 1; i < clip.reconstructions.size(); ++i) {
    const Picture &previous = clip.reconstructions[i - 1], &current = clip.reconstructions[i];
    if (current.width != previous.width || current.height != previous.height) {
      EXPECT_TRUE(clip.keys[i]) << "size changed at coded frame " << i;
    }
  }
  EXPECT_EQ(OurDecodeMismatch(clip.frames, clip.reconstructions), "");
  EXPECT_EQ(decoded.size(), clip.reconstructions.size());
  for (std::size_t i = 0; i < decoded.size(); ++i)
    if (!(decoded[i] == clip.reconstructions[i])) {
      ADD_FAILURE() << "coded frame " << i << " decodes unlike its reconstruction";
      break;
    }
  return bits * 30 / inputFrames / 1000;
}

struct Clip {
  const char* source;
  int kilobits;
  bool dropAndResample;  // AllowDF and AllowSpatialResampling on
};

class FrameFlowPeerTest : public ::testing::TestWithParam<Clip> {
 protected:
  static void SetUpTestSuite() { InitializeCodec(); }
};

TEST_P(FrameFlowPeerTest, RateKeysAndDecodedFrames) {
  const Clip c = GetParam();
  const std::vector<Picture> pictures = LavfiPictures(c.source, kWidth, kHeight, kFrames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
  std::vector<std::uint8_t> record = ClipRecord(kWidth, kHeight, c.kilobits);
  PutWord(record, kAllowDFOffset, c.dropAndResample);
  PutWord(record, kAllowSpatialResamplingOffset, c.dropAndResample);
  const CodedClip clip = CodeClip(record, pictures);
  ASSERT_TRUE(clip.ok);
  ASSERT_FALSE(clip.frames.empty());

  // Periodic keys count coded frames: a dropped frame does not advance them.
  for (std::size_t i = 0; i < clip.keys.size(); ++i) EXPECT_EQ(clip.keys[i], i % 30 == 0) << "coded frame " << i;
  if (c.dropAndResample) {
    EXPECT_LT(clip.reconstructions.front().width, kWidth);  // the automatic level starts above 0
  } else {
    EXPECT_EQ(clip.frames.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(clip.reconstructions.back().width, kWidth);
  }
  const double rate = CheckPeerDecode(clip, kFrames);
  EXPECT_NEAR(rate, c.kilobits, kRateTolerance * c.kilobits) << c.source;
  std::printf("%s %dx%d %d frames at %d kbit/s: %.1f kbit/s, %zu frames coded, last at %dx%d\n", c.source, kWidth,
              kHeight, kFrames, c.kilobits, rate, clip.frames.size(), clip.reconstructions.back().width,
              clip.reconstructions.back().height);
}

// Ten seconds at 640x480 and 30 fps. 150 kbit/s is 0.016 bit a pixel: even the coarsest
// quantizer overshoots it at the full size, so a user switches frame dropping and spatial
// resampling on.
INSTANTIATE_TEST_SUITE_P(TenSeconds, FrameFlowPeerTest,
                         ::testing::Values(Clip{"testsrc2", 150, true}, Clip{"testsrc2", 300, false},
                                           Clip{"testsrc2", 700, false}, Clip{"mandelbrot", 150, true},
                                           Clip{"mandelbrot", 300, false}, Clip{"mandelbrot", 700, false}),
                         [](const auto& info) {
                           return std::string(info.param.source) + "_" + std::to_string(info.param.kilobits);
                         });

// A low rate with spatial resampling on codes a smaller picture from the first key frame; the
// override (control 261) halves it at frame 45 and forces a key frame there.
TEST(FrameFlowResamplingPeerTest, OverrideChangesTheCodedSizeAtAKeyFrame) {
  InitializeCodec();
  constexpr int width = 320, height = 240, frames = 90;
  const std::vector<Picture> pictures = LavfiPictures("testsrc2", width, height, frames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(frames));
  std::vector<std::uint8_t> record = ClipRecord(width, height, 40);
  PutWord(record, kAllowSpatialResamplingOffset, 1);
  const CodedClip clip = CodeClip(record, pictures, {true, 45, "1 2 1 2"});
  ASSERT_TRUE(clip.ok);
  ASSERT_FALSE(clip.reconstructions.empty());
  EXPECT_LT(clip.reconstructions.front().width, width);  // the automatic level starts above 0
  EXPECT_EQ(clip.reconstructions.back().width, 160);
  EXPECT_EQ(clip.reconstructions.back().height, 128);
  for (std::size_t i = 0; i < clip.inputFrames.size(); ++i)
    if (clip.inputFrames[i] == 45) {
      EXPECT_TRUE(clip.keys[i]);
    }
  CheckPeerDecode(clip, frames);
}

// Mode 3 writes the statistics of the clip; Mode 5 plans sections from them (a first pass without
// key frames and ForceKeyFrameEvery 30 gives sections of 30), holds the rate over the clip within
// the tolerance of the one-pass clips, and deletes the files it read at close.
TEST(FrameFlowTwoPassPeerTest, SecondPassHoldsTheRateAndDeletesItsFiles) {
  InitializeCodec();
  constexpr int kilobits = 300;
  const std::vector<Picture> pictures = LavfiPictures("testsrc2", kWidth, kHeight, kFrames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
  const lvtest::TestFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::string file1 = (folder.Path() / "clip.fpf").string();
  std::vector<std::uint8_t> record = ClipRecord(kWidth, kHeight, kilobits);
  PutPath(record, kFirstPassPathOffset, file1);
  PutWord(record, kModeOffset, 3);
  ClipOptions statisticsOnly;
  statisticsOnly.reconstructions = false;
  const CodedClip first = CodeClip(record, pictures, statisticsOnly);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.frames.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(::access(file1.c_str(), F_OK), 0);
  EXPECT_EQ(::access((file1 + ".sst").c_str(), F_OK), 0);

  PutWord(record, kModeOffset, 5);
  PutWord(record, kDeleteFirstPassFilesOffset, 1);
  const CodedClip second = CodeClip(record, pictures);
  ASSERT_TRUE(second.ok);
  ASSERT_EQ(second.frames.size(), static_cast<std::size_t>(kFrames));
  for (std::size_t i = 0; i < second.keys.size(); ++i) EXPECT_EQ(second.keys[i], i % 30 == 0) << "frame " << i;
  const double rate = CheckPeerDecode(second, kFrames);
  EXPECT_NEAR(rate, kilobits, kRateTolerance * kilobits);
  std::printf("testsrc2 %dx%d %d frames, Mode 5 at %d kbit/s: %.1f kbit/s\n", kWidth, kHeight, kFrames, kilobits,
              rate);
  EXPECT_NE(::access(file1.c_str(), F_OK), 0);
  EXPECT_NE(::access((file1 + ".sst").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vp6::test
