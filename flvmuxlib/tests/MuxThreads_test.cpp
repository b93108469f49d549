// Live sources pushing into one multiplexer while the graph starts, pauses and stops, with the
// statistics read and timecodes fed from threads of their own. Meant for the sanitizer builds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MuxTestKit.h"

namespace lvtest {
namespace {

// Checks the multiplexer while its sources push on their own, without a script, so the tests
// assert lower bounds instead of exact packets.
class MuxThreadsTest : public MuxGraphTest {
 public:
  // The source is not entered in `sources`, so RunAll would not count it; Cycle gets its sources
  // as an argument.
  ComPtr<TestSource> Live(LPCWSTR pin, const MediaType& type, LONG size, REFERENCE_TIME duration) {
    ComPtr<TestSource> source = TestSource::Create(nullptr, {type, size, duration, -1, 1});
    Add(ComPtr<IBaseFilter>(source.get()), pin[0] == u'v' ? u"Video Source" : u"Audio Source");
    EXPECT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(mux, pin), &type), S_OK);
    return source;
  }

  // Runs, pauses and stops the graph a few times while `push` sources deliver.
  void Cycle(const std::vector<ComPtr<TestSource>>& push) {
    for (int round = 0; round < 4; ++round) {
      ASSERT_EQ(control->Run(), S_OK);
      LONG before = 0;
      // The counters may carry over from earlier rounds, so each round measures from a fresh start
      // and waits for at least 11 more samples, summed over the sources.
      for (auto& source : push) before += source->Delivered();
      EXPECT_TRUE(Within([&] {
        LONG now = 0;
        for (auto& source : push) now += source->Delivered();
        return now > before + 10;
      }));
      ASSERT_EQ(control->Pause(), S_OK);
      ASSERT_EQ(control->Run(), S_OK);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(control->Stop(), S_OK);
    }
  }
};

TEST_F(MuxThreadsTest, VideoOnlyGraphRunsPausesAndStops) {
  ComPtr<TestSource> video = Live(u"video", VideoType("VP62", 320, 240, 400000), 300, 400000);
  Cycle({video});
  // Four rounds of at least 11 samples make 44, just above this bound.
  EXPECT_GT(recorder.OfKind(2).size(), 40u);
  // One stop per round is expected; the pauses must not add any.
  EXPECT_EQ(sink.Count("SessionStopped"), 4);
}

TEST_F(MuxThreadsTest, BothInputsWithStatisticsAndTimecodesOnOtherThreads) {
  config->SetDeviceTimecodeInfo(true);
  config->SetSystemTimeInfo(true);
  RyxFlvMux::TimecodeHandler* handler = nullptr;
  config->GetTimecodeHandler(&handler);
  ComPtr<TestSource> video = Live(u"video", VideoType("VP62", 320, 240, 400000), 300, 400000);
  // 261224 units are the 1152 samples of an MP3 frame at 44100 Hz.
  ComPtr<TestSource> audio = Live(u"audio", Mp3(), 200, 261224);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      int32_t value = 0;
      double rate = 0;
      stats->GetTotalBitrate(&value);
      stats->GetTotalAverageBitrate(&value);
      stats->GetStreamTime(&value);
      stats->GetVideoFrameRate(&rate);
      stats->GetDroppedFramesPerSecond(&value);
    }
  });
  std::thread timecodes([&] {
    // The time wraps to 0 after 1000 steps of 40 ms, so the handler also sees it jump back.
    for (int64_t time = 0; !done; time += 400000) (*handler)(time % (40 * kSecond), "00:00:00:00");
  });
  Cycle({video, audio});
  // A failed ASSERT in Cycle leaves only Cycle, so the threads are still ended and joined here.
  done = true;
  reader.join();
  timecodes.join();
  // The test owns the handler and may delete it only once the timecode thread has ended.
  delete handler;
  EXPECT_GT(recorder.OfKind(1).size(), 10u);
  EXPECT_GT(recorder.OfKind(2).size(), 10u);
}

}  // namespace
}  // namespace lvtest
