// The framework's test filters on the graph manager instead of the minimal test graph: sample
// flow, the state changes under a pushing source, and the disconnect cascade through
// IFilterGraph::Disconnect.
#include <gtest/gtest.h>

#include "GraphTestKit.h"
#include "media/framework/GraphFunctions.h"
#include "platform/dshow/PinWalk.h"

namespace lvtest {
namespace {

// Runs a source, a transform and a recording sink on the real graph manager and checks what
// reaches the sink. Build adds and connects the three filters; each test then changes the state
// through the media control and reads the sink's records or the pins' peers. Connections are
// changed only while stopped, which one test checks. The time is in units of 100 ns, so 400000 is
// 40 ms per sample.
constexpr REFERENCE_TIME kDuration = 400000;

class FrameworkOnGraphTest : public GraphTest {
 public:
  // A limit of 50 lets the source end its stream after 50 samples. With -1 the tests expect no end
  // and stop the graph themselves.
  void Build(LONG limit) {
    source = TestSource::Create(&alive, {SmallVideo(), 0, kDuration, limit, 0});
    transform = PassThroughTransform::Create(&alive);
    sink = RecordingSink::Create(&alive);
    ASSERT_EQ(graph->AddFilter(source.get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(transform.get(), u"Transform"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.get(), u"Sink"), S_OK);
    ASSERT_EQ(ConnectDirect(graph, source.get(), transform.get()), S_OK);
    ASSERT_EQ(ConnectDirect(graph, transform.get(), sink.get()), S_OK);
  }
  // The graph is stopped before the references go, so that no sample is under way when the filters
  // are released.
  void TearDown() override {
    if (control) control->Stop();
    source.Reset();
    transform.Reset();
    sink.Reset();
  }

  ComPtr<TestSource> source;
  ComPtr<PassThroughTransform> transform;
  ComPtr<RecordingSink> sink;
};

TEST_F(FrameworkOnGraphTest, SamplesFlowInOrderOverTheNegotiatedAllocators) {
  Build(50);
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return sink->Controls().endOfStreams == 1; }));
  ASSERT_EQ(control->Stop(), S_OK);
  const std::vector<ReceivedSample> received = sink->Received();
  ASSERT_EQ(received.size(), 50u);
  for (size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].start, static_cast<REFERENCE_TIME>(i) * kDuration);
    // The first byte of a picture carries the low eight bits of the sample's number, which shows
    // that content and time stamp belong together.
    EXPECT_EQ(received[i].firstByte, i & 0xFF);
  }
}

TEST_F(FrameworkOnGraphTest, RunPauseAndStopRepeatedlyWhileTheSourcePushes) {
  Build(-1);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    sink->SetDelay(round % 3 == 1 ? 1 : 0);
    const LONG before = source->Delivered() + source->Refused();
    ASSERT_EQ(control->Run(), S_OK);
    // Refused samples count as well, because around a state change the source may be turned away.
    // The test only needs to know that it is pushing.
    ASSERT_TRUE(Eventually([&] { return source->Delivered() + source->Refused() >= before + 3; }));
    if (round % 2 == 0) {
      ASSERT_EQ(control->Pause(), S_OK);
      ASSERT_EQ(control->Run(), S_OK);
    }
    ASSERT_EQ(control->Stop(), S_OK);
  }
  const std::vector<ReceivedSample> received = sink->Received();
  ASSERT_FALSE(received.empty());
  // Start times must rise across all twenty rounds, so no restart may repeat a sample.
  for (size_t i = 1; i < received.size(); ++i) ASSERT_LT(received[i - 1].start, received[i].start);
}

TEST_F(FrameworkOnGraphTest, ConnectionsChangeOnlyWhileStopped) {
  Build(-1);
  ASSERT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(graph->Disconnect(PinOf(sink.get(), u"Input")), VFW_E_NOT_STOPPED);
  ASSERT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(graph->Disconnect(PinOf(sink.get(), u"Input")), S_OK);
  EXPECT_FALSE(PeerOf(PinOf(transform.get(), u"Output")));
}

TEST_F(FrameworkOnGraphTest, DisconnectingATransformInputBreaksItsOutputThroughTheGraph) {
  Build(-1);
  // One call on the middle filter clears both connections: the source loses its peer, and the
  // transform's output is broken along with its input.
  EXPECT_EQ(graph->Disconnect(PinOf(transform.get(), u"Input")), S_OK);
  EXPECT_FALSE(PeerOf(PinOf(source.get(), u"Output")));
  EXPECT_FALSE(PeerOf(PinOf(transform.get(), u"Output")));
  EXPECT_FALSE(PeerOf(PinOf(sink.get(), u"Input")));
}

}  // namespace
}  // namespace lvtest
