// A whole graph on the graph manager: a live source stamped from the graph clock, the
// framework's pass-through, the Infinite Pin Tee, a recording sink and the mixing renderer
// with a frame sink, built and joined by name; run, paused, run again and stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "GraphTestKit.h"
#include "media/framework/GraphFunctions.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/testsupport/ClockSource.h"
#include "platform/dshow/testsupport/FrameRecorder.h"

namespace lvtest {
namespace {

// The constructor adds and configures the filters but joins no pins, so a test has to call Build()
// before it runs the graph.
class GraphPipelineTest : public GraphTest {
 public:
  GraphPipelineTest() {
    recorder = FrameRecorder::Create();
    {
      // These local references end with the inner block. From then on the tests reach the filters
      // by name through the graph, which keeps them alive.
      ComPtr<IBaseFilter> source(ClockSource::Create(PIN_CATEGORY_CAPTURE).get());
      ComPtr<IBaseFilter> pass(PassThroughTransform::Create(&alive).get());
      ComPtr<IBaseFilter> sink(RecordingSink::Create(&alive).get());
      EXPECT_EQ(graph->AddFilter(source, u"SOURCE"), S_OK);
      EXPECT_EQ(graph->AddFilter(pass, u"Pass"), S_OK);
      EXPECT_EQ(graph->AddFilter(CreateSystem<IBaseFilter>(CLSID_InfTee), u"Video Tee"), S_OK);
      EXPECT_EQ(graph->AddFilter(sink, u"Sink"), S_OK);
      EXPECT_EQ(graph->AddFilter(CreateSystem<IBaseFilter>(CLSID_VideoMixingRenderer), u"Input Video Renderer"), S_OK);
    }
    ComPtr<IVMRFilterConfig> config;
    Find(u"Input Video Renderer")->QueryInterface(IID_IVMRFilterConfig, config.ppv());
    // The stream count and the frame sink are set while the renderer is still unconnected, because
    // it has to choose its mixing mode before its pins are joined.
    EXPECT_EQ(config->SetNumberOfStreams(1), S_OK);
    ComPtr<IVideoFrameSource> frames;
    Find(u"Input Video Renderer")->QueryInterface(IID_IVideoFrameSource, frames.ppv());
    EXPECT_EQ(frames->SetFrameSink(recorder), S_OK);
  }
  // This runs before ~GraphTest, while the recorder member still exists. The base destructor calls
  // ReleaseGraph() a second time, so that call has to tolerate a graph that is already released.
  ~GraphPipelineTest() override {
    // Once the graph let go of every filter, the recorder has only this reference.
    ReleaseGraph();
    EXPECT_TRUE(ReleaseLast(recorder)) << "the renderer kept its frame sink";
  }

  // The tee's input is joined before its outputs, since it can only offer downstream the type it
  // receives. A failed ASSERT leaves this helper but not the test that called it.
  void Build() {
    ASSERT_EQ(ConnectDirect(graph, Find(u"SOURCE"), Find(u"Pass")), S_OK);
    ASSERT_EQ(ConnectDirect(graph, Find(u"Pass"), Find(u"Video Tee")), S_OK);
    ASSERT_EQ(ConnectDirect(graph, Find(u"Video Tee"), Find(u"Sink")), S_OK);
    ASSERT_EQ(ConnectDirect(graph, Find(u"Video Tee"), Find(u"Input Video Renderer")), S_OK);
  }

  // The cast holds because the filter named "Sink" was made by RecordingSink::Create. The raw
  // pointer outlives the temporary ComPtr only through the graph's own reference, so it must not
  // be used after ReleaseGraph().
  RecordingSink* Sink() { return static_cast<RecordingSink*>(Find(u"Sink").get()); }
  size_t SinkCount() { return Sink()->Received().size(); }
  size_t FrameCount() { return recorder->Frames().size(); }

  ComPtr<FrameRecorder> recorder;
};

TEST_F(GraphPipelineTest, FramesReachBothBranchesInOrderAcrossPauseWithStreamTimes) {
  Build();
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return SinkCount() >= 10 && FrameCount() >= 10; }));
  ASSERT_EQ(control->Pause(), S_OK);
  OAFilterState state;
  // VFW_S_CANT_CUE is a success code: the graph is paused, but a live source gives it no data to
  // cue.
  EXPECT_EQ(control->GetState(0, &state), VFW_S_CANT_CUE);
  EXPECT_EQ(state, State_Paused);
  // This count is also the index of the first sample delivered after the second Run(), which the
  // gap check at the end relies on.
  const size_t pausedAt = SinkCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(SinkCount(), pausedAt) << "a live source delivers only while running";

  ASSERT_EQ(control->Run(), S_OK);
  EXPECT_EQ(control->GetState(5000, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  ASSERT_TRUE(Eventually([&] { return SinkCount() >= pausedAt + 10 && FrameCount() >= pausedAt + 10; }));
  // Stopping before the lists are copied ends delivery on both branches, so their sizes can be
  // compared.
  ASSERT_EQ(control->Stop(), S_OK);

  const std::vector<ReceivedSample> received = Sink()->Received();
  const std::vector<RecordedFrame> frames = recorder->Frames();
  ASSERT_EQ(received.size(), frames.size()) << "the tee gives every sample to both outputs";
  for (size_t i = 0; i < received.size(); ++i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    // The first byte carries the sample's number modulo 256, so sample 255 has 255 and sample 256
    // has 0 again. A lost, repeated or swapped sample breaks the sequence.
    EXPECT_EQ(received[i].firstByte, i & 0xFF);
    EXPECT_EQ(frames[i].firstByte, i & 0xFF);
    EXPECT_TRUE(frames[i].timeValid);
    EXPECT_EQ(frames[i].start, received[i].start);
    EXPECT_EQ(frames[i].source.right, ClockSource::kWidth);
    if (i > 0) {
      EXPECT_GE(received[i].start, received[i - 1].start);
    }
  }
  // Stream time starts at the run (less the start offset) and stands still while paused.
  EXPECT_GT(received.front().start, -2 * 100000);
  // Times are in 100 ns units, so the first sample must start later than -20 ms and before 1 s.
  EXPECT_LT(received.front().start, 10000000);
  // The limit is 0.5 s, below the 600 ms sleep. If stream time ran on during the pause, the gap
  // would be at least 0.6 s and fail here.
  EXPECT_LT(received[pausedAt].start - received[pausedAt - 1].start, 5000000);
}

TEST_F(GraphPipelineTest, EventsOfTheFiltersReachTheApplication) {
  Build();
  ASSERT_EQ(control->Run(), S_OK);
  auto* source = static_cast<ClockSource*>(Find(u"SOURCE").get());
  source->Raise(EC_DEVICE_LOST, 0, 0);
  source->Raise(0x8001, 0, 0);
  LONG code;
  LONG_PTR first, second;
  ASSERT_EQ(events->GetEvent(&code, &first, &second, 1000), S_OK);
  EXPECT_EQ(code, EC_DEVICE_LOST);
  EXPECT_EQ(events->FreeEventParams(code, first, second), S_OK);
  ASSERT_EQ(events->GetEvent(&code, &first, &second, 1000), S_OK);
  EXPECT_EQ(code, 0x8001);
  // With a timeout of 0 an empty queue answers E_ABORT at once, which shows that nothing else is
  // queued behind the two raised events.
  EXPECT_EQ(events->GetEvent(&code, &first, &second, 0), E_ABORT);
}

TEST_F(GraphPipelineTest, StartAndStopLoopsWithLookupsFromAnotherThread) {
  Build();
  std::atomic<bool> done{false};
  std::atomic<int> lookups{0};
  std::thread looker([&] {
    while (!done) {
      ComPtr<IBaseFilter> filter;
      if (graph->FindFilterByName(u"Video Tee", &filter.p()) == S_OK) ++lookups;
      ComPtr<IEnumFilters> all;
      graph->EnumFilters(&all.p());
      // Next() hands out a reference with the pointer. Without the Release() the filters would
      // outlive the graph and the counters would not return to 0.
      IBaseFilter* next = nullptr;
      while (all->Next(1, &next, nullptr) == S_OK) next->Release();
    }
  });
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The recorder keeps its frames across runs, so progress is measured from the count at the
    // start of the round: with 7 frames before, the wait ends at 9.
    const size_t before = FrameCount();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return FrameCount() >= before + 2; }));
    // Odd rounds also pass through pause and back to running before the stop.
    if (round % 2) {
      ASSERT_EQ(control->Pause(), S_OK);
      ASSERT_EQ(control->Run(), S_OK);
    }
    ASSERT_EQ(control->Stop(), S_OK);
  }
  done = true;
  // The thread uses locals of this test by reference, so it must end before they do.
  looker.join();
  EXPECT_GT(lookups.load(), 0);
}

}  // namespace
}  // namespace lvtest
