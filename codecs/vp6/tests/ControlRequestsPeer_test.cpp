// Controls 262 (recovery frame) and 264 (golden refresh) act on the next coded frame only, and
// ffmpeg's vp6f decodes the frames around them equal to the encoder's reconstruction.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codecs/vp6/FrameFlow.h"
#include "codecs/vp6/FrameHeaderDecoder.h"
#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/StreamConfiguration.h"
#include "codecs/vp6/tests/FlowInput.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6 {
namespace {

// The request falls in the middle of the clip, leaving frames before it to compare and frames
// after it to show that it has ended.
constexpr int kWidth = 320, kHeight = 240, kFrames = 10, kRequestFrame = 5;

// Modes that predict from the last frame.
constexpr int kLastFrameModes[] = {kInterNoVector, kInterNewVector, kInterNearest, kInterNear, kInterFourVector};

struct CodedClip {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<test::Picture> reconstructions;
  std::vector<int> lastFrameModes;  // macroblocks coded in a last-frame mode, per frame
  std::vector<bool> goldens;        // golden refresh, read back from each frame's header
};

class ControlRequestsPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::InitializeCodec();
    // The pictures are made once for the whole suite, because producing them runs an outside
    // program; the tests only read them.
    pictures_ = new std::vector<test::Picture>(test::LavfiPictures("testsrc2", kWidth, kHeight, kFrames));
  }
  static void TearDownTestSuite() {
    delete pictures_;
    pictures_ = nullptr;
  }

  // Codes the clip; control (0: none) is applied before frame kRequestFrame.
  static CodedClip Code(int control) {
    // Each call creates its own contexts, so a request made in one clip cannot reach another. The
    // checks are EXPECTs because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    CodedClip clip;
    Vp6SettingsBlock block;
    // Width goes in the upper 16 bits and height in the lower: 320x240 gives 0x014000F0.
    block.frameSize = (static_cast<std::uint32_t>(kWidth) << 16) | kHeight;
    block.frameRate = 30;
    block.keyFrameDataTarget = (kWidth + kHeight) * 2 / 10;
    block.autoKeyFrameThreshold = 101;  // no scene cuts
    Vp6Contexts contexts;
    EXPECT_EQ(CreateContexts(contexts, block), kCodecOk);
    // The header state outlives the loop, so what the key frame set is still there when the inter
    // frames are parsed.
    FrameHeaderState header;
    for (int i = 0; i < kFrames; ++i) {
      if (i == kRequestFrame && control != 0) ApplyControl(contexts, control, 0);
      bool key = false;
      EXPECT_EQ(CompressFrame(contexts, test::FlowInput((*pictures_)[static_cast<std::size_t>(i)]), key, i * 333333LL),
                kCodecOk);
      const std::uint8_t* data = StreamFrameData(contexts, 0);
      clip.frames.emplace_back(data, data + StreamFrameBytes(contexts, 0));
      clip.reconstructions.push_back(test::FramePicture(contexts.coding.First(0).state->last));
      HeaderBitReader reader;
      HeaderBitsStart(reader, clip.frames.back().data(), clip.frames.back().size());
      BoolDecoder decoder;
      EXPECT_EQ(DecodeFrameHeader(header, reader, decoder), 0) << "frame " << i;
      // A key frame is recorded as false, whatever its refresh field holds.
      clip.goldens.push_back(header.interFrame && header.goldenRefresh);
      // Stays 0 for a key frame, whose mode counts are not consulted.
      int lastFrame = 0;
      if (!key)
        for (int mode : kLastFrameModes)
          lastFrame += static_cast<int>(contexts.analyses.front().statistics.modeCounts[mode]);
      clip.lastFrameModes.push_back(lastFrame);
    }
    return clip;
  }

  static void ExpectFfmpegDecodesTheReconstructions(const CodedClip& clip, int control) {
    // The process id and the control number keep parallel runs and the two tests from overwriting
    // each other's file.
    const std::string path =
        "/tmp/vp6controls_" + std::to_string(::getpid()) + "_" + std::to_string(control) + ".flv";
    test::WriteFlv(path, clip.frames);
    const std::vector<test::Picture> decoded = test::DecodeWithFfmpeg(path, kWidth, kHeight);
    std::remove(path.c_str());
    ASSERT_EQ(decoded.size(), clip.reconstructions.size());
    for (std::size_t i = 0; i < decoded.size(); ++i)
      ASSERT_TRUE(decoded[i] == clip.reconstructions[i]) << "frame " << i;
  }

  static std::vector<test::Picture>* pictures_;
};

std::vector<test::Picture>* ControlRequestsPeerTest::pictures_ = nullptr;

TEST_F(ControlRequestsPeerTest, RecoveryFramePredictsFromTheGoldenFrameOnly) {
  ASSERT_EQ(pictures_->size(), static_cast<std::size_t>(kFrames));
  const CodedClip plain = Code(0);
  // Without this, a zero count in the recovery clip would prove nothing, since the frame might not
  // have used those modes anyway.
  ASSERT_GT(plain.lastFrameModes[kRequestFrame], 0);  // the picture moves: last-frame modes win

  const CodedClip recovery = Code(262);
  EXPECT_EQ(recovery.lastFrameModes[kRequestFrame], 0);
  EXPECT_GT(recovery.lastFrameModes[kRequestFrame + 1], 0) << "the request lasts one frame";
  ExpectFfmpegDecodesTheReconstructions(recovery, 262);
}

TEST_F(ControlRequestsPeerTest, GoldenRequestRefreshesTheNextFrameOnly) {
  const CodedClip plain = Code(0);
  ASSERT_FALSE(plain.goldens[kRequestFrame]);

  const CodedClip golden = Code(264);
  // Both clips are coded alike up to the request, so their refreshes must agree there. The key
  // frame at 0 is left out.
  for (int i = 1; i < kRequestFrame; ++i) EXPECT_EQ(golden.goldens[i], plain.goldens[i]) << "frame " << i;
  EXPECT_TRUE(golden.goldens[kRequestFrame]);
  // The frames around the request are decoded as well, so the refreshed golden frame must match in
  // ffmpeg wherever later frames predict from it.
  EXPECT_FALSE(golden.goldens[kRequestFrame + 1]) << "the request lasts one frame";
  ExpectFfmpegDecodesTheReconstructions(golden, 264);
}

}  // namespace
}  // namespace vp6
