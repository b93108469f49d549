// Clips of ffmpeg's test sources coded by the per-frame flow with the buffer model on: the rate
// over the clip (ffprobe's packet sizes), the key frames (ffprobe's key flags) and every frame
// decoded by ffmpeg equal to the encoder's reconstruction.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/vp6/FrameFlow.h"
#include "codecs/vp6/tests/FlowInput.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6 {
namespace {

constexpr int kWidth = 320, kHeight = 240, kFrames = 90;

struct Packet {
  int size = 0;
  bool key = false;
};

std::vector<Packet> ProbePackets(const std::string& path) {
  std::vector<Packet> packets;
  const std::string command =
      "ffprobe -v error -select_streams v -show_entries packet=size,flags -of csv=p=0 '" + path + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return packets;
  char line[128];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    Packet packet;
    char flags[16] = {};
    if (std::sscanf(line, "%d,%15s", &packet.size, flags) >= 1) {
      packet.key = flags[0] == 'K';
      packets.push_back(packet);
    }
  }
  ::pclose(pipe);
  return packets;
}

struct Clip {
  const char* source;
  int kilobits;
  int width = kWidth;
  int height = kHeight;
  int frames = kFrames;
  double tolerance = 0.3;  // of the target
};

class FrameFlowPeerTest : public ::testing::TestWithParam<Clip> {
 protected:
  static void SetUpTestSuite() { test::InitializeCodec(); }
};

TEST_P(FrameFlowPeerTest, RateKeysAndDecodedFrames) {
  const Clip clip = GetParam();
  const std::vector<test::Picture> pictures = test::LavfiPictures(clip.source, clip.width, clip.height, clip.frames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(clip.frames));
  const Vp6SettingsBlock block = test::ClipSettings(clip.width, clip.height, clip.kilobits);
  Vp6Contexts contexts;
  ASSERT_EQ(CreateContexts(contexts, block), kCodecOk);
  ASSERT_TRUE(contexts.parameters.front().bufferModelOn);

  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<test::Picture> reconstructions;
  std::vector<bool> keys;
  for (const test::Picture& picture : pictures) {
    const InputPicture input = test::FlowInput(picture);
    bool key = false;
    ASSERT_EQ(CompressFrame(contexts, input, key), kCodecOk);
    const std::uint8_t* data = StreamFrameData(contexts, 0);
    frames.emplace_back(data, data + StreamFrameBytes(contexts, 0));
    reconstructions.push_back(test::FramePicture(contexts.coding.First(0).state->last));
    keys.push_back(key);
  }

  const std::string path = "/tmp/vp6flow_" + std::to_string(::getpid()) + "_" + clip.source + std::to_string(clip.kilobits) + ".flv";
  test::WriteFlv(path, frames);
  const std::vector<Packet> packets = ProbePackets(path);
  const std::vector<test::Picture> decoded = test::DecodeWithFfmpeg(path, clip.width, clip.height);
  std::remove(path.c_str());

  ASSERT_EQ(packets.size(), frames.size());
  double bits = 0;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    bits += packets[i].size * 8.0;
    EXPECT_EQ(packets[i].key, i % 30 == 0) << "frame " << i;
    EXPECT_EQ(keys[i], i % 30 == 0) << "frame " << i;
  }
  const double rate = bits * 30 / clip.frames / 1000;
  // Within 30 % of the target over three seconds: the buffer starts below its optimal level (4 of
  // 5 seconds) and UnderShootPct 90 aims below the rate, so short clips come out under it. Ten
  // seconds bring it within 15 %.
  EXPECT_NEAR(rate, clip.kilobits, clip.tolerance * clip.kilobits) << clip.source;
  std::printf("%s %dx%d %d frames at %d kbit/s: %.1f kbit/s\n", clip.source, clip.width, clip.height, clip.frames,
              clip.kilobits, rate);

  ASSERT_EQ(decoded.size(), reconstructions.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) ASSERT_TRUE(decoded[i] == reconstructions[i]) << "frame " << i;
}

// ffmpeg's pictures at the size each frame was coded at (no scaling back to the first size).
std::vector<test::Picture> DecodeAtCodedSizes(const std::string& flvPath, const std::vector<test::Picture>& sizes) {
  const std::string yuvPath = flvPath + ".yuv";
  const std::string command = "ffmpeg -nostdin -v error -y -f flv -c:v vp6f -i '" + flvPath +
                              "' -autoscale 0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + yuvPath + "'";
  std::vector<test::Picture> pictures;
  if (std::system(command.c_str()) != 0) return pictures;
  std::FILE* file = std::fopen(yuvPath.c_str(), "rb");
  if (file == nullptr) return pictures;
  for (const test::Picture& size : sizes) {
    test::Picture p;
    p.width = size.width;
    p.height = size.height;
    p.y.resize(size.y.size());
    p.u.resize(size.u.size());
    p.v.resize(size.v.size());
    if (std::fread(p.y.data(), 1, p.y.size(), file) != p.y.size() ||
        std::fread(p.u.data(), 1, p.u.size(), file) != p.u.size() ||
        std::fread(p.v.data(), 1, p.v.size(), file) != p.v.size())
      break;
    pictures.push_back(std::move(p));
  }
  std::fclose(file);
  std::remove(yuvPath.c_str());
  return pictures;
}

// "VP62" codes version 8 of the advanced profile: every inter frame refines its prediction
// options from its vectors and quantizer. With the prediction edge filter on, the header carries
// them as chosen, and ffmpeg predicts with them equal to the reconstruction. Sharpness 10 asks for
// a vector length code that its 3 header bits cannot hold.
class FrameFlowPredictionOptionsPeerTest : public ::testing::TestWithParam<int> {};

TEST_P(FrameFlowPredictionOptionsPeerTest, RefinedOptionsOfVersion8InterFramesDecode) {
  test::InitializeCodec();
  constexpr int kClipFrames = 30;
  const std::vector<test::Picture> pictures = test::LavfiPictures("testsrc2", kWidth, kHeight, kClipFrames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kClipFrames));
  Vp6SettingsBlock block = test::ClipSettings(kWidth, kHeight, 300);
  block.profile = 4;
  block.sharpness = GetParam();
  Vp6Contexts contexts;
  ASSERT_EQ(CreateContexts(contexts, block), kCodecOk);
  FrameHeaderFields& header = contexts.coding.First(0).state->bitstream.header;
  ASSERT_EQ(header.version, 8);
  header.loopFilter = true;

  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<test::Picture> reconstructions;
  int refined = 0;
  for (int i = 0; i < kClipFrames; ++i) {
    bool key = false;
    ASSERT_EQ(CompressFrame(contexts, test::FlowInput(pictures[static_cast<std::size_t>(i)]), key, i * 333333LL),
              kCodecOk);
    const std::uint8_t* data = StreamFrameData(contexts, 0);
    frames.emplace_back(data, data + StreamFrameBytes(contexts, 0));
    reconstructions.push_back(test::FramePicture(contexts.coding.First(0).state->last));
    EXPECT_EQ(header.filter.mode, 2) << "frame " << i;
    EXPECT_EQ(header.filter.selection, 3) << "frame " << i;  // below 480 pixels of width
    EXPECT_LE(header.filter.maxVectorLengthCode, 7) << "frame " << i;
    if (!key && (header.filter.varianceThreshold != 31 || header.filter.maxVectorLengthCode != 7)) ++refined;
  }
  EXPECT_GT(refined, 0);

  const std::string path = "/tmp/vp6options_" + std::to_string(::getpid()) + ".flv";
  test::WriteFlv(path, frames);
  const std::vector<test::Picture> decoded = test::DecodeWithFfmpeg(path, kWidth, kHeight);
  std::remove(path.c_str());
  ASSERT_EQ(decoded.size(), reconstructions.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) ASSERT_TRUE(decoded[i] == reconstructions[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Sharpness, FrameFlowPredictionOptionsPeerTest, ::testing::Values(7, 10));

// A low rate with spatial resampling on codes a smaller picture from the first key frame; the
// override halves it at frame 45 (a key frame). The coded size changes only at key frames and
// ffmpeg decodes every frame equal to the reconstruction at its coded size.
TEST(FrameFlowResamplingPeerTest, CodedSizeChangesAtKeyFramesAndDecodes) {
  test::InitializeCodec();
  const std::vector<test::Picture> pictures = test::LavfiPictures("testsrc2", kWidth, kHeight, kFrames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
  Vp6SettingsBlock block = test::ClipSettings(kWidth, kHeight, 40);
  block.allowSpatialResampling = 1;
  Vp6Contexts contexts;
  ASSERT_EQ(CreateContexts(contexts, block), kCodecOk);
  ASSERT_TRUE(contexts.parameters.front().spatialResampling);

  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<test::Picture> reconstructions;
  std::vector<bool> keys;
  for (int i = 0; i < kFrames; ++i) {
    if (i == 45) ApplyResamplingOverride(contexts, "1 2 1 2");
    bool key = false;
    ASSERT_EQ(CompressFrame(contexts, test::FlowInput(pictures[static_cast<std::size_t>(i)]), key), kCodecOk);
    const std::uint32_t bytes = StreamFrameBytes(contexts, 0);
    if (bytes == 0) continue;  // dropped
    const std::uint8_t* data = StreamFrameData(contexts, 0);
    frames.emplace_back(data, data + bytes);
    reconstructions.push_back(test::FramePicture(contexts.coding.First(0).state->last));
    keys.push_back(key);
    if (i == 45) {
      EXPECT_TRUE(key);
    }
  }
  ASSERT_FALSE(reconstructions.empty());
  EXPECT_LT(reconstructions.front().width, kWidth);  // the automatic level starts above 0
  EXPECT_EQ(reconstructions.back().width, 160);
  EXPECT_EQ(reconstructions.back().height, 128);
  int changes = 0;
  for (std::size_t i = 1; i < reconstructions.size(); ++i) {
    if (reconstructions[i].width == reconstructions[i - 1].width &&
        reconstructions[i].height == reconstructions[i - 1].height)
      continue;
    ++changes;
    EXPECT_TRUE(keys[i]) << "frame " << i;
  }
  EXPECT_GE(changes, 1);

  const std::string path = "/tmp/vp6resample_" + std::to_string(::getpid()) + ".flv";
  test::WriteFlv(path, frames);
  const std::vector<test::Picture> decoded = DecodeAtCodedSizes(path, reconstructions);
  std::remove(path.c_str());
  ASSERT_EQ(decoded.size(), reconstructions.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) ASSERT_TRUE(decoded[i] == reconstructions[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Clips, FrameFlowPeerTest,
                         ::testing::Values(Clip{"testsrc2", 150}, Clip{"testsrc2", 700}, Clip{"mandelbrot", 150},
                                           Clip{"mandelbrot", 700}),
                         [](const auto& info) {
                           return std::string(info.param.source) + "_" + std::to_string(info.param.kilobits);
                         });

// 640x480 at 30 fps over ten seconds. At 150 kbit/s (0.016 bit a pixel) the frames stay above
// the target even at the coarsest quantizer without dropping or resampling, so that rate is not
// held here.
INSTANTIATE_TEST_SUITE_P(TenSeconds, FrameFlowPeerTest,
                         ::testing::Values(Clip{"testsrc2", 300, 640, 480, 300, 0.15},
                                           Clip{"testsrc2", 700, 640, 480, 300, 0.15},
                                           Clip{"mandelbrot", 300, 640, 480, 300, 0.15},
                                           Clip{"mandelbrot", 700, 640, 480, 300, 0.15}),
                         [](const auto& info) {
                           return std::string(info.param.source) + "_" + std::to_string(info.param.kilobits) + "_640x480";
                         });

}  // namespace
}  // namespace vp6
