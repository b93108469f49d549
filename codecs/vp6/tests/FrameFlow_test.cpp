#include "codecs/vp6/FrameFlow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codecs/vp6/StatisticsRow.h"
#include "codecs/vp6/tests/FlowInput.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "media/framework/testsupport/TestFolder.h"

namespace vp6 {
namespace {

class FrameFlowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::InitializeCodec(); }

  void SetUp() override {
    block_.frameSize = (176u << 16) | 144u;
    block_.frameRate = 30;
    block_.targetBitRate[0] = block_.targetBitRate[1] = 200;
    block_.keyFrameDataTarget = 64;
  }

  // The first-pass path in a folder of the test's own.
  std::string StatisticsPathInFolder() {
    const std::string path = (folder_.Path() / "clip.fpf").string();
    std::snprintf(block_.firstPassPath, sizeof block_.firstPassPath, "%s", path.c_str());
    return path;
  }

  void Start() {
    ASSERT_EQ(CreateContexts(contexts_, block_), kCodecOk);
    OpenStatistics(contexts_, block_);
  }

  // A moving gradient, different each frame.
  InputPicture Picture(int frame) {
    const int w = 176, h = 144;
    picture_.width = w;
    picture_.height = h;
    picture_.y.assign(w * h, 0);
    picture_.u.assign(w * h / 4, 120);
    picture_.v.assign(w * h / 4, 130);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        picture_.y[r * w + c] = panning_ ? Texture(r, c + 2 * frame)
                                         : static_cast<std::uint8_t>((r * 3 + c * 2 + frame * 5) % 230 + ((r * c) % 7));
    return test::FlowInput(picture_);
  }

  // A detailed picture that pans 2 pixels a frame when `panning_` is set.
  static std::uint8_t Texture(int r, int c) {
    return static_cast<std::uint8_t>(128 + 60 * ((r / 8 + c / 8) % 2) + (r * 7 + c * 13) % 40);
  }
  bool panning_ = false;
  lvtest::TestFolder folder_;

  struct Coded {
    std::vector<std::uint32_t> bytes;
    std::vector<bool> goldens;
    std::vector<bool> keys;
    std::vector<int> quantizers;
  };
  Coded Code(int frames) {
    Coded coded;
    for (int frame = 0; frame < frames; ++frame) {
      bool key = false;
      EXPECT_EQ(CompressFrame(contexts_, Picture(frame), key), kCodecOk) << frame;
      coded.bytes.push_back(StreamFrameBytes(contexts_, 0));
      coded.keys.push_back(key);
      coded.goldens.push_back(contexts_.coding.First(0).state->bitstream.header.goldenRefresh);
      coded.quantizers.push_back(contexts_.coding.First(0).state->bitstream.header.quantizerIndex);
    }
    return coded;
  }

  static std::vector<int> Indexes(const std::vector<bool>& flags) {
    std::vector<int> indexes;
    for (std::size_t i = 0; i < flags.size(); ++i)
      if (flags[i]) indexes.push_back(static_cast<int>(i));
    return indexes;
  }

  Vp6SettingsBlock block_;
  Vp6Contexts contexts_;
  test::Picture picture_;
};

TEST_F(FrameFlowTest, DropLevelTwoCodesEveryThirdFrame) {
  Start();
  for (ContextParameters& c : contexts_.parameters) c.dropLevel = 2;
  const Coded coded = Code(10);
  std::vector<bool> nonEmpty;
  for (std::uint32_t b : coded.bytes) nonEmpty.push_back(b > 0);
  EXPECT_EQ(Indexes(nonEmpty), (std::vector<int>{0, 3, 6, 9}));  // frames 1, 4, 7, 10
}

// Configured at 30 frames/s, fed at 15: the estimate brings every budget to 15 frames/s (7 with
// drop level 1), skipped frames included.
TEST_F(FrameFlowTest, FrameTimesDriveTheFrameRate) {
  for (int dropLevel : {0, 1}) {
    contexts_ = Vp6Contexts{};
    Start();
    for (ContextParameters& c : contexts_.parameters) c.dropLevel = dropLevel;
    for (int frame = 0; frame < 40; ++frame) {
      bool key = false;
      ASSERT_EQ(CompressFrame(contexts_, Picture(frame), key, frame * 666667LL), kCodecOk) << frame;
    }
    const ContextParameters& c = contexts_.parameters.front();
    const int rate = 15 / (dropLevel + 1);
    EXPECT_EQ(c.frameRate, 15) << dropLevel;
    EXPECT_EQ(c.contextFrameRate, rate) << dropLevel;
    EXPECT_EQ(c.averageFrameBits, 200000u / rate) << dropLevel;
    EXPECT_EQ(contexts_.coding.First(0).state->rate.averageFrameBits, static_cast<int>(200000 / rate));
    const ContextRateControl& control = *contexts_.rateControl.front();
    EXPECT_EQ(control.settings.frameRate, rate) << dropLevel;
    EXPECT_DOUBLE_EQ(control.state.averageFrameBits, 200000 / rate) << dropLevel;
    EXPECT_DOUBLE_EQ(control.state.interFrameTarget, static_cast<double>(c.interFrameTarget)) << dropLevel;
  }
}

// Two streams of one partition each run threaded: their inter frames take the slice analysis, one
// band a stream, which times every macroblock (the serial analysis times only the pass).
TEST_F(FrameFlowTest, ThreadedStreamsOfOnePartitionEachTimeEveryMacroblock) {
  static std::atomic<std::uint32_t> reads{0};
  block_.streamCount = 2;
  block_.partitions = 2;
  Start();
  ASSERT_TRUE(contexts_.coding.threaded);
  ASSERT_EQ(contexts_.coding.slicesPerStream, 1);
  for (StreamContext& context : contexts_.coding.contexts) context.clock = {[] { return ++reads; }, 1};
  bool key = false;
  ASSERT_EQ(CompressFrame(contexts_, Picture(0), key), kCodecOk);
  ASSERT_TRUE(key);
  const std::uint32_t before = reads.load();
  ASSERT_EQ(CompressFrame(contexts_, Picture(1), key), kCodecOk);
  ASSERT_FALSE(key);
  EXPECT_GT(reads.load() - before, 2u * 11 * 9);
}

TEST_F(FrameFlowTest, PeriodicKeyFramesOnlyWithAutoKeyFrames) {
  struct Case {
    int autoKey;
    std::vector<int> keys;
  };
  for (const Case& c : {Case{1, {0, 10, 20}}, Case{0, {0}}}) {
    block_.forceKeyFrameEvery = 10;
    block_.autoKeyFrameEnabled = c.autoKey;
    block_.autoKeyFrameThreshold = 101;  // no scene cuts
    contexts_ = Vp6Contexts{};
    Start();
    EXPECT_EQ(Indexes(Code(25).keys), c.keys) << c.autoKey;
  }
}

TEST_F(FrameFlowTest, ControlZeroKeysTheNextFrameOfEveryStream) {
  block_.streamCount = 2;
  block_.autoKeyFrameThreshold = 101;
  Start();
  Code(3);
  ApplyControl(contexts_, 0, 0);
  bool key = false;
  ASSERT_EQ(CompressFrame(contexts_, Picture(3), key), kCodecOk);
  EXPECT_TRUE(key);
  for (int s = 0; s < 2; ++s) EXPECT_TRUE(contexts_.coding.First(s).state->bitstream.header.keyFrame) << s;
  ASSERT_EQ(CompressFrame(contexts_, Picture(4), key), kCodecOk);
  EXPECT_FALSE(key);
}

// Control 261 with 4 5 4 5: the next frame is a key frame of every stream at 4/5 both ways
// (176x144 scaled to 141x116, coded 144x128), and the size holds on the inter frames after it.
TEST_F(FrameFlowTest, ScalingOverrideKeysTheNextFrameAtFourFifths) {
  block_.streamCount = 2;
  block_.autoKeyFrameThreshold = 101;
  Start();
  Code(3);
  ApplyResamplingOverride(contexts_, "4 5 4 5");
  const Coded coded = Code(3);
  EXPECT_EQ(coded.keys, (std::vector<bool>{true, false, false}));
  for (int s = 0; s < 2; ++s) {
    const StreamState& stream = *contexts_.coding.First(s).state;
    EXPECT_EQ(stream.bitstream.header.width, 144) << s;
    EXPECT_EQ(stream.bitstream.header.height, 128) << s;
    EXPECT_EQ(stream.CodedColumns(), 9) << s;
    EXPECT_EQ(stream.CodedRows(), 8) << s;
    EXPECT_GT(StreamFrameBytes(contexts_, s), 0u) << s;
  }
}

TEST_F(FrameFlowTest, FixedQuantizerThirtyCodesKeyFramesAtFortySix) {
  block_.fixedQ = 1;
  block_.quality[0] = 33;  // the fixed quantizer is 63 - Quality
  block_.autoKeyFrameThreshold = 101;
  Start();
  const Coded coded = Code(3);
  EXPECT_EQ(coded.quantizers, (std::vector<int>{46, 30, 30}));
}

TEST_F(FrameFlowTest, RateControlMovesTheQuantizerWithTheTarget) {
  block_.autoKeyFrameThreshold = 101;
  block_.targetBitRate[0] = 50;
  Start();
  const Coded low = Code(30);
  contexts_ = Vp6Contexts{};
  block_.targetBitRate[0] = 800;
  Start();
  const Coded high = Code(30);
  double lowBytes = 0, highBytes = 0;
  for (int i = 10; i < 30; ++i) {
    lowBytes += low.bytes[static_cast<std::size_t>(i)];
    highBytes += high.bytes[static_cast<std::size_t>(i)];
  }
  EXPECT_GT(highBytes, 2 * lowBytes);
  EXPECT_GT(high.quantizers.back(), low.quantizers.back());
}

TEST_F(FrameFlowTest, FirstPassOfTwoStreamsWritesSeparateFiles) {
  const std::string path = StatisticsPathInFolder();
  block_.streamCount = 2;
  block_.mode = 3;
  block_.pass = 1;
  Start();
  Code(10);
  std::vector<std::string> read;
  FinishStatistics(contexts_, read);
  EXPECT_TRUE(read.empty());
  for (const std::string& file : {path, path + "-1"}) {
    std::ifstream rows(file), totals(file + ".sst");
    int lines = 0, totalLines = 0;
    for (std::string line; std::getline(rows, line);) ++lines;
    std::string header, total;
    std::getline(totals, header);
    std::getline(totals, total);
    for (std::string line; std::getline(totals, line);) ++totalLines;
    EXPECT_EQ(lines, 11) << file;
    int number = 0, count = 0;
    EXPECT_EQ(std::sscanf(total.c_str(), "%d %d", &number, &count), 2) << file;
    EXPECT_EQ(count, 10) << file;
    EXPECT_EQ(totalLines, 0) << file;
  }
}

// A panning picture: the first pass writes the motion columns of its inter frames, and with the
// buffer model on the golden decision refreshes the golden frame once the interval has passed.
TEST_F(FrameFlowTest, PanningFillsTheMotionColumnsAndRefreshesTheGoldenFrame) {
  const std::string path = StatisticsPathInFolder();
  block_.mode = 3;
  block_.pass = 1;
  block_.autoKeyFrameThreshold = 101;
  panning_ = true;
  Start();
  ASSERT_TRUE(contexts_.parameters.front().bufferModelOn);
  const Coded coded = Code(30);
  std::vector<std::string> read;
  FinishStatistics(contexts_, read);
  const std::vector<int> goldens = Indexes(coded.goldens);
  ASSERT_FALSE(goldens.empty());
  EXPECT_GE(goldens.front(), 8);  // not before the first golden interval after the key frame

  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(SkipStatisticsHeader(file));
  int rows = 0, moving = 0;
  for (StatisticsRow row; ReadStatisticsRow(file, row); ++rows) {
    if (rows == 0) continue;  // the key frame
    if (row.motion > 0 && row.percentMotion > 0) ++moving;
    EXPECT_GE(row.varX, 0);
    EXPECT_GE(row.varY, 0);
  }
  std::fclose(file);
  EXPECT_EQ(rows, 30);
  EXPECT_GT(moving, 20);
}

TEST_F(FrameFlowTest, SecondPassPlansSectionsFromTheFirstPass) {
  const std::string path = StatisticsPathInFolder();
  block_.mode = 3;
  Start();
  EXPECT_EQ(Indexes(Code(40).keys), std::vector<int>{0});
  std::vector<std::string> read;
  FinishStatistics(contexts_, read);
  EXPECT_TRUE(read.empty());

  contexts_ = Vp6Contexts{};
  block_.mode = 5;
  block_.forceKeyFrameEvery = 20;
  Start();
  // 40 frames without key rows: the first scan grows past 40 and is set to 20; the second ends
  // with the file at 20 frames.
  EXPECT_EQ(Indexes(Code(40).keys), (std::vector<int>{0, 20}));
  FinishStatistics(contexts_, read);
  EXPECT_EQ(read, (std::vector<std::string>{path + ".sst", path}));
}

// A first pass at a quarter of the second pass's rate: the statistics set a floor well above the
// configured one, and the inter frames of the second pass keep to it.
TEST_F(FrameFlowTest, SecondPassInterFramesKeepTheFloorOfTheStatistics) {
  const std::string path = StatisticsPathInFolder();
  block_.quality[0] = 63;  // configured floor 0
  block_.targetBitRate[0] = 50;
  block_.mode = 3;
  Start();
  Code(30);
  std::vector<std::string> read;
  FinishStatistics(contexts_, read);

  contexts_ = Vp6Contexts{};
  block_.targetBitRate[0] = 200;
  block_.mode = 4;
  Start();
  const int floor = contexts_.rateControl.front()->state.currentFloor;
  EXPECT_GT(floor, 20);
  const Coded coded = Code(30);
  for (std::size_t i = 1; i < coded.quantizers.size(); ++i) {
    if (coded.keys[i]) continue;
    EXPECT_GE(coded.quantizers[i], floor) << "frame " << i;
  }
  FinishStatistics(contexts_, read);
}

TEST_F(FrameFlowTest, SceneCutRecodesTheFrameAsAKeyFrame) {
  block_.minimumDistanceToKeyFrame = 4;
  block_.autoKeyFrameThreshold = 60;
  Start();
  std::vector<bool> keys;
  for (int frame = 0; frame < 20; ++frame) {
    InputPicture input = Picture(frame);
    if (frame >= 12) {  // a different, still scene: the same noise over grey in every frame
      std::mt19937 rng(3);
      for (auto& p : picture_.y) p = static_cast<std::uint8_t>(60 + rng() % 140);
      input = test::FlowInput(picture_);
    }
    bool key = false;
    ASSERT_EQ(CompressFrame(contexts_, input, key), kCodecOk);
    keys.push_back(key);
  }
  EXPECT_EQ(Indexes(keys), (std::vector<int>{0, 12}));
}

// The coded percent of the scene-cut vote is what VP6_GET_CODED_PERCENT answers: high for a
// picture that moves smoothly, low once a new scene has to be coded intra.
TEST_F(FrameFlowTest, CodedPercentFollowsTheLastInterFrame) {
  block_.autoKeyFrameEnabled = 0;  // no scene cut: the new scene stays an inter frame
  Start();
  for (int frame = 0; frame < 6; ++frame) {
    bool key = false;
    ASSERT_EQ(CompressFrame(contexts_, Picture(frame), key), kCodecOk);
  }
  const int smooth = contexts_.parameters.front().percentCoded;
  EXPECT_GT(smooth, 50);
  Picture(6);
  std::mt19937 rng(3);
  for (auto& p : picture_.y) p = static_cast<std::uint8_t>(60 + rng() % 140);
  bool key = true;
  ASSERT_EQ(CompressFrame(contexts_, test::FlowInput(picture_), key), kCodecOk);
  ASSERT_FALSE(key);
  EXPECT_LT(contexts_.parameters.front().percentCoded, smooth);
}

// A scene cut is a key frame like any other: with the buffer run low it codes a smaller picture.
TEST_F(FrameFlowTest, SceneCutKeyFrameMovesTheResampleLevel) {
  block_.minimumDistanceToKeyFrame = 4;
  block_.autoKeyFrameThreshold = 60;
  block_.allowSpatialResampling = 1;
  Start();
  std::vector<bool> keys;
  std::vector<int> widths;
  for (int frame = 0; frame < 14; ++frame) {
    InputPicture input = Picture(frame);
    if (frame >= 12) {
      std::mt19937 rng(3);
      for (auto& p : picture_.y) p = static_cast<std::uint8_t>(60 + rng() % 140);
      input = test::FlowInput(picture_);
    }
    if (frame == 12) contexts_.rateControl.front()->state.bufferLevel = 0;  // below the resample-down mark
    bool key = false;
    ASSERT_EQ(CompressFrame(contexts_, input, key), kCodecOk);
    keys.push_back(key);
    widths.push_back(contexts_.coding.First(0).state->bitstream.header.width);
  }
  EXPECT_EQ(Indexes(keys), (std::vector<int>{0, 12}));
  EXPECT_EQ(widths[11], 176);
  EXPECT_EQ(widths[12], 144);  // level 1: 4/5 across
  EXPECT_EQ(widths[13], 144);
}

}  // namespace
}  // namespace vp6
