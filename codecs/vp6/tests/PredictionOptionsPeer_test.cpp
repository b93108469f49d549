// "VP62" codes version 8 of the advanced profile: every inter frame refines its prediction
// options from its vectors and quantizer. With the prediction edge filter on, the header carries
// them as chosen, and ffmpeg predicts with them equal to the reconstruction. Sharpness 10 asks for
// a vector length code that its 3 header bits cannot hold.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codecs/vp6/FrameFlow.h"
#include "codecs/vp6/tests/FlowInput.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6 {
namespace {

constexpr int kWidth = 320, kHeight = 240, kFrames = 30;

class PredictionOptionsPeerTest : public ::testing::TestWithParam<int> {};

TEST_P(PredictionOptionsPeerTest, RefinedOptionsOfVersion8InterFramesDecode) {
  test::InitializeCodec();
  const std::vector<test::Picture> pictures = test::LavfiPictures("testsrc2", kWidth, kHeight, kFrames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
  Vp6SettingsBlock block;
  block.frameSize = (static_cast<std::uint32_t>(kWidth) << 16) | kHeight;
  block.frameRate = 30;
  block.keyFrameDataTarget = (kWidth + kHeight) * 2 / 10;
  block.autoKeyFrameThreshold = 101;  // no scene cuts
  block.quality[0] = 63;              // every quantizer index allowed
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
  for (int i = 0; i < kFrames; ++i) {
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
  EXPECT_EQ(test::OurDecodeMismatch(frames, reconstructions), "");

  const std::string path = "/tmp/vp6options_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()) + ".flv";
  test::WriteFlv(path, frames);
  const std::vector<test::Picture> decoded = test::DecodeWithFfmpeg(path, kWidth, kHeight);
  std::remove(path.c_str());
  ASSERT_EQ(decoded.size(), reconstructions.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) ASSERT_TRUE(decoded[i] == reconstructions[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Sharpness, PredictionOptionsPeerTest, ::testing::Values(7, 10));

}  // namespace
}  // namespace vp6
