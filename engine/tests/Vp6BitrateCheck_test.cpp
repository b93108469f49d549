// The VP6 bit-rate check against the real VP6 encoder filter, with stand-in multiplexers that
// report the measured bit rates.
#include "engine/Vp6BitrateCheck.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/MuxLookup.h"
#include "engine/testsupport/FiguresFilter.h"
#include "engine/testsupport/Vp6EncoderGraph.h"
#include "platform/com/Apartment.h"

namespace {

// The figures filter reports its base + 6 as the multiplexer's video bit rate of the last second.
constexpr int32_t kVideoBitratePlace = 6;

// Plays both partners of the check: it supplies the target bit rate per stream and collects the
// lines meant for display. The two setters refuse, since the check is expected to change the
// encoder's limits and not the targets.
struct Targets final : publish::IAutoAdjustConfig, publish::IAutoAdjustSink {
  HRESULT SetVideoBitrate(int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT SetFrameRatePercent(int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT GetVideoBitrate(int32_t stream, int32_t* kbps) override {
    *kbps = target[stream];
    return S_OK;
  }
  void DisplayLog(const std::u16string& text) override { lines.push_back(text); }
  void FileLog(const std::u16string&) override {}
  // In kbit/s by stream index; 0 means that the stream has no target.
  int32_t target[10] = {};
  std::vector<std::u16string> lines;
};

// Starts from a state in which the check may act on both streams: equal sizes, both flagged as
// shared, both with a target of 500. Each test then changes the one condition it is about.
struct Vp6Check : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(lvtest::NewVp6EncoderGraph(graph, encoder, 2), S_OK);
    config.videoEnabled = true;
    config.videoinfo.videoCodec = 1;
    config.videoinfo.outputs = {OutputStream{500, 320, 240}, OutputStream{500, 320, 240}};
    shared = {1, 1};
    targets.target[0] = targets.target[1] = 500;
  }
  void TearDown() override {
    // The interface pointers must go before CoUninitialize; as members they would otherwise be
    // released only after it.
    encoder.Reset();
    graph.Reset();
    CoUninitialize();
  }
  // The multiplexers of both outputs, each measuring that rate.
  void Measure(int32_t first, int32_t second) {
    for (int i = 0; i < 2; ++i) {
      ComPtr<IBaseFilter> old;
      // The check finds a multiplexer by its name, so the one from an earlier call has to make
      // room first. On the first call there is none and the lookup simply fails.
      if (SUCCEEDED(graph->FindFilterByName(VDCore::GetMuxNameByIndex(i).c_str(), &old.p()))) graph->RemoveFilter(old);
      // The filter adds 6 to its base for this figure, so a wanted rate of 610 needs a base of
      // 604.
      const auto mux = lvtest::FiguresFilter::Create((i == 0 ? first : second) - kVideoBitratePlace);
      ASSERT_EQ(graph->AddFilter(mux, VDCore::GetMuxNameByIndex(i).c_str()), S_OK);
    }
  }
  void SetLimits(LONG first, LONG second) {
    const LONG limits[] = {first, second};
    ASSERT_EQ(encoder->SetQualities(2, limits), S_OK);
  }
  std::pair<LONG, LONG> Limits() {
    LONG limits[10] = {};
    encoder->GetQualities(limits);
    return {limits[0], limits[1]};
  }
  HRESULT Run() { return check.AdjustVP6QuantizerLimits(graph, config, shared, targets, targets, lock); }

  ComPtr<IGraphBuilder> graph;
  ComPtr<ryxds::IVP62Pyrel8E2> encoder;
  CaptureSettings config;
  VDCore::SharedSizeFlags shared{};
  Targets targets;
  ryxcommon::OS::CriticalSection lock;
  VDCore::Vp6BitrateCheck check;
};

// Too high a rate raises the limit, which lets the encoder quantize more coarsely; too low a rate
// lowers it. With a target of 500, deviations of 50 change nothing, while 601 and 399, just over a
// fifth away, move it by five. Stream 1 measures its target exactly and keeps 40.
TEST_F(Vp6Check, TheLimitMovesByFiveTowardsTheTarget) {
  struct Case {
    int32_t measured;
    LONG limit;  // from 40
  };
  const Case cases[] = {{610, 45}, {390, 35}, {450, 40}, {550, 40}, {601, 45}, {399, 35}};
  for (const Case& c : cases) {
    SetLimits(40, 40);
    Measure(c.measured, 500);
    ASSERT_EQ(Run(), S_OK);
    EXPECT_EQ(Limits(), std::make_pair(c.limit, LONG{40})) << "measured " << c.measured;
  }
  EXPECT_TRUE(targets.lines.empty());
}

TEST_F(Vp6Check, OnlyEveryKeyFrameIntervalActs) {
  config.videoinfo.advanced.vp6.keyFrame = 4;  // five seconds
  SetLimits(40, 40);
  Measure(610, 390);
  for (int call = 1; call <= 10; ++call) {
    ASSERT_EQ(Run(), S_OK);
    // Integer division gives the number of steps so far: none up to call 4, one from call 5 (45
    // and 35), two at call 10 (50 and 30).
    const LONG steps = call / 5;
    EXPECT_EQ(Limits(), std::make_pair(40 + 5 * steps, 40 - 5 * steps)) << "call " << call;
  }
}

// Both ends of the range hold: 63 does not become 68 and 0 does not become -5. Only the upper end
// warns, because there the encoder has no coarser step left to save bits. The text counts streams
// from 1.
TEST_F(Vp6Check, AtTheTopTheLimitStaysAndTheWarningComesOnce) {
  SetLimits(63, 0);
  Measure(750, 100);
  for (int call = 0; call < 3; ++call) {
    ASSERT_EQ(Run(), S_OK);
    EXPECT_EQ(Limits(), std::make_pair(LONG{63}, LONG{0}));
  }
  EXPECT_EQ(targets.lines,
            std::vector<std::u16string>{u"Video bitrate warning: The bitrate for video stream 1 is insufficient in "
                                        u"present scenario. Increasing the bitrate or reducing the size, might solve "
                                        u"the problem."});
  check.Reset();  // a new session warns again
  ASSERT_EQ(Run(), S_OK);
  EXPECT_EQ(targets.lines.size(), 2u);
}

// A measured 900 against a target of 500 would raise the limit to 35 if the check acted, so an
// unchanged 30 proves that the stream was skipped. The second stream is on target in every row.
TEST_F(Vp6Check, UnsharedStreamsAndMissingFiguresAreLeftAlone) {
  struct Case {
    const char* what;
    VDCore::SharedSizeFlags shared;
    int32_t target, measured;
  };
  const Case cases[] = {
      {"a size no other stream has", {0, 1}, 500, 900},
      {"no target", {1, 1}, 0, 900},
      {"nothing measured", {1, 1}, 500, 0},
  };
  for (const Case& c : cases) {
    shared = c.shared;
    targets.target[0] = c.target;
    SetLimits(30, 30);
    Measure(c.measured, 500);
    ASSERT_EQ(Run(), S_OK);
    EXPECT_EQ(Limits(), std::make_pair(LONG{30}, LONG{30})) << c.what;
  }
}

TEST_F(Vp6Check, WithoutAGraphOrAMultiplexerItFails) {
  EXPECT_EQ(check.AdjustVP6QuantizerLimits(nullptr, config, shared, targets, targets, lock), E_FAIL);
  // The graph from SetUp contains only what the encoder needs, since Measure was not called.
  EXPECT_TRUE(FAILED(Run()));  // no "Mux" in the graph
}

TEST_F(Vp6Check, AChangeOfTheFirstStreamMadeMeanwhileSurvives) {
  // The worker sets stream 0's limit under the same lock while the check steers stream 1; after
  // both, stream 0 holds the worker's last value and stream 1 the check's.
  SetLimits(20, 40);
  // Stream 0 is exactly on target, so the check has no reason of its own to move its limit; stream
  // 1 is far enough above to be raised.
  Measure(500, 610);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (LONG value = 0; value < 2000; ++value) {
      ryxcommon::OS::Lock guard(&lock);
      const LONG limit = 10 + value % 2;
      // A count of 1 passes a limit for stream 0 alone. The last round has value 1999, which
      // leaves 10 + 1 = 11.
      encoder->SetQualities(1, &limit);
    }
    done = true;
  });
  int calls = 0;
  // At least three rounds run even if the worker finishes before the loop starts.
  while (!done || calls < 3) {
    {
      // Reading stream 0's limit and writing it back must be one step under the lock, or a value
      // set by the worker in between would be lost. The guard ends before Run, which is given the
      // same lock.
      ryxcommon::OS::Lock guard(&lock);
      SetLimits(Limits().first, 40);
    }
    ASSERT_EQ(Run(), S_OK);
    ++calls;
  }
  worker.join();
  // The worker has ended, so no lock is needed. Starting again from 40 makes the expected 45
  // exactly one step.
  SetLimits(Limits().first, 40);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_EQ(Limits(), std::make_pair(LONG{11}, LONG{45}));
}

}  // namespace
