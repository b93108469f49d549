// What auto-adjust changes through the engine in a real VP6 encoder filter of the graph: the
// quantizer limit and bit rate of the first stream, the outgoing frame rate, and the log lines.
#include <gtest/gtest.h>

#include "engine/VendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"
#include "engine/testsupport/Vp6EncoderGraph.h"
#include "platform/com/Apartment.h"

namespace {

// Hands the engine a graph with a real VP6 encoder, so a test can read the encoder's own state
// after each engine call. The defaults in `settings` are only passed on when a test calls
// SetSettings.
struct EngineAutoAdjust : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(lvtest::NewVp6EncoderGraph(graph, encoder, 1), S_OK);
    engine.GetDefaultSettings(settings);
    engine.SetGraph(graph, nullptr, 2);
  }
  void TearDown() override {
    // Members are destroyed after TearDown, so the fixture's references are dropped here, before
    // CoUninitialize.
    encoder.Reset();
    graph.Reset();
    CoUninitialize();
  }
  std::u16string LastDisplayLine() {
    // Takes the newest event of whatever kind, so it gives the display line only while nothing is
    // sent after it. An empty list gives an empty string.
    const auto events = sink.Events();
    return events.empty() ? u"" : events.back().text1;
  }

  lvtest::RecordingCoreSink sink;
  VDCore::VendaroCore engine{&sink};
  CaptureSettings settings;
  ComPtr<IGraphBuilder> graph;
  ComPtr<ryxds::IVP62Pyrel8E2> encoder;
};

struct BitrateCase {
  WORD width, height;
  double frameRate;
  BYTE quality;
  int32_t kbps;
  // The encoder's quantizer limit expected once kbps is set. At 320x240, 15 frames and 200 kbps it
  // goes from 25 at quality 0 through 45 at 2 to 63 at 4.
  LONG limit;
};

TEST_F(EngineAutoAdjust, ABitRateSetsTheQuantizerLimitThatSuitsIt) {
  const BitrateCase cases[] = {
      {320, 240, 15, 2, 200, 45}, {320, 240, 15, 0, 200, 25}, {320, 240, 15, 4, 200, 63},
      {640, 480, 30, 2, 300, 58}, {320, 240, 15, 3, 1000, 42}, {320, 240, 15, 1, 20, 52},
  };
  for (const BitrateCase& c : cases) {
    // The configured bitrate stays at 200 in every case, so the rows with 300, 1000 and 20 show
    // that the limit follows the rate set afterwards.
    settings.videoinfo.outputs = {OutputStream{.bitrate = 200, .width = c.width, .height = c.height}};
    settings.videoinfo.frameRate = c.frameRate;
    settings.videoinfo.advanced.vp6.quality = c.quality;
    engine.SetSettings(settings);
    engine.SetVideoBitrate(0, c.kbps);
    LONG limit = -1;
    ASSERT_EQ(encoder->GetQualities(&limit), S_OK);
    EXPECT_EQ(limit, c.limit) << c.width << "x" << c.height << " at " << c.kbps << " quality " << int(c.quality);
    int32_t kbps = 0;
    engine.GetVideoBitrate(0, &kbps);
    EXPECT_EQ(kbps, c.kbps);
    const std::string digits = std::to_string(c.kbps);
    EXPECT_TRUE(LastDisplayLine().ends_with(u" : Auto Adjust : Video bitrate set to " +
                                            std::u16string(digits.begin(), digits.end()) + u" Kbps"));
  }
}

TEST_F(EngineAutoAdjust, TheFrameRateIsNeverCutBelowHalf) {
  engine.SetSettings(settings);
  // 30 is raised to the floor, and the log line names the 50 that was applied, not the 30 asked
  // for.
  engine.SetFrameRatePercent(0, 30);
  EXPECT_TRUE(LastDisplayLine().ends_with(u" : Auto Adjust : Output frame rate set to 50 percent of input frame rate."));
  engine.SetFrameRatePercent(0, 100);
  EXPECT_TRUE(LastDisplayLine().ends_with(u"set to 100 percent of input frame rate."));
  sink.Clear();
  // Values outside 0 to 100 are dropped without a log line rather than clamped.
  engine.SetFrameRatePercent(0, 101);
  engine.SetFrameRatePercent(0, -1);
  EXPECT_TRUE(sink.Events().empty());
}

TEST_F(EngineAutoAdjust, WithoutTheCodecsEncoderNothingChanges) {
  // The graph still holds only the VP6 encoder, so with codec 2, the H264 choice, the engine finds
  // no encoder to adjust.
  settings.videoinfo.videoCodec = 2;
  engine.SetSettings(settings);
  LONG before = -1;
  ASSERT_EQ(encoder->GetQualities(&before), S_OK);
  engine.SetVideoBitrate(0, 300);
  engine.SetFrameRatePercent(0, 70);
  // An arbitrary start value, which shows that the failed query leaves the caller's variable
  // alone.
  int32_t kbps = 17;
  engine.GetVideoBitrate(0, &kbps);
  EXPECT_EQ(kbps, 17);
  LONG after = -1;
  encoder->GetQualities(&after);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(sink.Events().empty());
}

}  // namespace
