// The configuration switches and limits, the statistics with their one-second damping, and the
// absolute-time value of first packets.
#include <gtest/gtest.h>

#include "MuxTestKit.h"
#include "flvmuxlib/AbsoluteTime.h"
#include "flvmuxlib/DampedValue.h"

namespace lvtest {
namespace {

// The window is half open: a sample exactly one second old no longer counts. At kSecond the sample
// from 0 drops out as the new one enters, so the sum stays 3; at 2.1 s the two samples near 1 s
// have gone, which leaves those of 1.5 s and 2.1 s.
TEST(DampedValue, SumsTheLastSecond) {
  RyxFlvMux::DampedValue<double> rate;
  const struct {
    REFERENCE_TIME time;
    double running;
  } steps[] = {{0, 1}, {kSecond / 2, 2}, {kSecond - 1, 3}, {kSecond, 3}, {3 * kSecond / 2, 3}, {21 * kSecond / 10, 2}};
  for (const auto& step : steps) {
    rate.Add(step.time, 1.0);
    EXPECT_EQ(rate.Running(), step.running) << step.time;
  }
  rate.Reset(kSecond);
  EXPECT_EQ(rate.Running(), 0.0);
}

TEST(AbsoluteTime, MillisecondsSinceTheReferenceMonthIn32Bits) {
  RyxFlvMux::ReferenceMonth reference{11, 2008, true};
  EXPECT_EQ(RyxFlvMux::AbsoluteTimeValue({2009, 1, 2, 0, 0, 1, 0}, reference), 975433704u);
  // A reference that is not set takes the month of the time passed in and is written back, so the
  // result is the time since the start of that month, here 250 ms.
  RyxFlvMux::ReferenceMonth none;
  EXPECT_EQ(RyxFlvMux::AbsoluteTimeValue({2026, 12, 1, 0, 0, 0, 250}, none), 250u);
  EXPECT_EQ(none.month, 12u);
  EXPECT_EQ(none.year, 2026u);
  // A reference after the current month counts from the start of the current month.
  RyxFlvMux::ReferenceMonth later{3, 2030, true};
  EXPECT_EQ(RyxFlvMux::AbsoluteTimeValue({2026, 12, 2, 0, 0, 0, 0}, later), 24u * 3600 * 1000);
}

using StatisticsTest = DirectMuxTest;

TEST_F(StatisticsTest, AveragesAndDampedRates) {
  StartVideo(VideoType("VP62", 320, 240, 333333));
  // Each 1498-byte frame counts as 1500 bytes, so two make the 3000 used below. The average
  // divides by the 0.5 s of stream time, 24000 bits / 0.5 s = 48 kbit/s, whereas the damped rate
  // takes the sum of the last second as it is, 24 kbit/s. The frame rates differ in the same way:
  // 2 / 0.5 s = 4 against 2.
  Video(0, std::vector<BYTE>(1498, 1));
  Video(kSecond / 2, std::vector<BYTE>(1498, 2), false);
  ComPtr<RyxFlvSDK::IFlvMuxStats> stats = OutputInterface<RyxFlvSDK::IFlvMuxStats>(mux);
  int32_t value = 0;
  double rate = 0;
  stats->GetVideoAverageBitrate(&value);
  EXPECT_EQ(value, 48);  // 3000 bytes by 0.5 s
  stats->GetVideoBitrate(&value);
  EXPECT_EQ(value, 24);
  stats->GetVideoFrameRate(&rate);
  EXPECT_EQ(rate, 2.0);
  stats->GetVideoAverageFrameRate(&rate);
  EXPECT_EQ(rate, 4.0);
  stats->GetVideoTime(&value);
  EXPECT_EQ(value, 500);
  stats->GetStreamTime(&value);
  EXPECT_EQ(value, 500);
  stats->GetTotalAverageBitrate(&value);
  EXPECT_EQ(value, 48);
  stats->GetReserved1(&value);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(stats->GetAudioBitrate(nullptr), E_POINTER);
  // A stream start resets them.
  mux->Stop();
  mux->Run(0);
  stats->GetVideoFrames(&value);
  EXPECT_EQ(value, 0);
}

TEST_F(StatisticsTest, AudioStatisticsCountTheBodies) {
  Start(VideoType("VP62", 320, 240, 333333), Mp3());
  Audio(0, std::vector<BYTE>(99, 1));
  Audio(kSecond / 2, std::vector<BYTE>(99, 1));
  Pin(mux, u"video")->EndOfStream();
  ComPtr<RyxFlvSDK::IFlvMuxStats> stats = OutputInterface<RyxFlvSDK::IFlvMuxStats>(mux);
  int32_t value = 0;
  stats->GetAudioBitrate(&value);
  // The kbit/s figures are cut, not rounded: 1.6 gives 1 here, and the 3.2 of the average below
  // gives 3.
  EXPECT_EQ(value, 1);  // 2 x 100 bytes in the last second: 1600 bit/s
  stats->GetAudioAverageBitrate(&value);
  EXPECT_EQ(value, 3);  // 200 bytes by 0.5 s
  stats->GetAudioTime(&value);
  EXPECT_EQ(value, 500);
}

TEST_F(StatisticsTest, AbsoluteTimeOffsetsEveryPacketByTheFirstPacketsValue) {
  config->CaptureFirstPacketOffset(false);
  StartVideo(VideoType("VP62", 320, 240, 333333));
  Video(0);
  Video(kSecond / 2, {1}, false);
  std::vector<Packet> plain = recorder.OfKind(2);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].timestamp, 0u);
  mux->Stop();

  config->SetAbsoluteTime(true);
  mux->Run(0);
  // The offsets are taken after the stream start, which clears them.
  config->CaptureFirstPacketOffset(false);
  const RyxFlvMux::UtcTime now = RyxFlvMux::CurrentUtcTime();
  Video(0);
  Video(kSecond / 2, {1}, false);
  const std::vector<Packet> video = recorder.OfKind(2);
  // The recorder keeps the packets of the first run, so the new ones are at index 2 and 3.
  ASSERT_EQ(video.size(), 4u);
  // No reference month is set in this test, so the value counts from the start of the current
  // month, hence day - 1. The clock is read before the packet is sent, and the tolerance of 2000
  // ms covers the time between.
  const uint32_t expected = ((((now.day - 1) * 24 + now.hour) * 60 + now.minute) * 60 + now.second) * 1000;
  EXPECT_NEAR(double(video[2].timestamp), double(expected + now.millisecond), 2000.0);
  EXPECT_EQ(video[3].timestamp - video[2].timestamp, 500u);
  EXPECT_EQ(recorder.OfKind(6).back().timestamp, video[2].timestamp);
}

class QueueLimitTest : public MuxGraphTest {};

TEST_F(QueueLimitTest, QueueMaximaTakeOnlyPositiveValues) {
  EXPECT_EQ(config->SetVideoQueueMax(0), S_FALSE);
  EXPECT_EQ(config->SetAudioQueueMax(-1), S_FALSE);
  EXPECT_EQ(config->SetVideoQueueMax(1.5), S_OK);
  // Five frames a second apart meet a single audio sample, so video piles up past the maximum of
  // 1.5. The event must come once, not again for each further frame.
  std::vector<ScriptedSample> video;
  for (int i = 0; i < 5; ++i) video.push_back(Frame(i * kSecond, {1}));
  Feed(u"audio", Aac(), {Frame(0, {1})});
  Feed(u"video", VideoType("VP62", 320, 240, 400000), video);
  RunAll(video.size() + 1);
  const std::vector<LONG> codes = DrainEvents();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_USER + 1), 1);
  EXPECT_EQ(config->GetChannel(), 7);
}

}  // namespace
}  // namespace lvtest
