/*
 * Drives the input pin of a transform that stands between a source and a sink, through connection,
 * disconnection, stream control, batched delivery and allocator negotiation. A table of cases
 * checks refused connections, and the other tests walk through one behaviour each. The output pin
 * is watched along with the input, because losing the input connection takes the output connection
 * and the offered types with it. Connections change only while the transform is stopped, so tests
 * that pause or run it do so after joining the pins or expect a refusal. Call counts and reference
 * counts show what reached the sink and which allocator the pin still holds.
 */
#include "media/framework/InputPin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FilterTestKit.h"
#include "media/framework/OutputPin.h"

namespace lvtest {
namespace {

using ryxcommon::DS::BasePin;
using ryxcommon::DS::InputPin;
using ryxcommon::DS::MediaType;
using ryxcommon::DS::OutputPin;

// The casts rely on the transform's pin order, input at 0 and output at 1. The pointers are
// borrowed and add no reference.
class InputPinTest : public FilterChainTest {
 public:
  InputPin* Input() { return static_cast<InputPin*>(transform->GetPin(0)); }
  OutputPin* Output() { return static_cast<OutputPin*>(transform->GetPin(1)); }
  IPin* SourceOutput() { return source->GetPin(0); }
};

// One refused connection: setUp brings the chain into the state under test, then the connector and
// type chosen by the two flags are offered to the input pin.
struct ReceiveConnectionCase {
  const char* name;
  std::function<void(InputPinTest&)> setUp;
  bool sameConnector;  // the source's output; else a pin of another source
  bool nullType;
  HRESULT expected;
};

class ReceiveConnectionRules : public InputPinTest, public ::testing::WithParamInterface<ReceiveConnectionCase> {};

// The connection state is read after setUp, so a case that starts connected must stay connected
// and one that starts open must stay open. "SamePeer" compares true with true, "Paused" false with
// false.
TEST_P(ReceiveConnectionRules, RefusesWithoutChangingTheConnection) {
  const ReceiveConnectionCase& c = GetParam();
  c.setUp(*this);
  const bool wasConnected = Input()->IsConnected();
  ComPtr<TestSource> other = TestSource::Create(&alive, {SmallVideo()});
  IPin* connector = c.sameConnector ? SourceOutput() : other->GetPin(0);
  const MediaType type = SmallVideo();
  EXPECT_EQ(Input()->ReceiveConnection(connector, c.nullType ? nullptr : &type), c.expected);
  EXPECT_EQ(Input()->IsConnected(), wasConnected);
  // The "Paused" and "Running" cases leave the transform active, so it is stopped before the
  // fixture is torn down.
  transform->Stop();
}

// Calling an empty std::function would throw, so a case without preparation passes this instead.
void Nothing(InputPinTest&) {}

// "SamePeer" and "OtherPeer" differ only in the connector, yet expect different codes: the pin
// tells a repeated offer from its current peer apart from an offer by a stranger.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveConnectionRules,
    ::testing::Values(
        ReceiveConnectionCase{"NullType", Nothing, true, true, E_POINTER},
        ReceiveConnectionCase{"SamePeer", [](InputPinTest& t) { ASSERT_EQ(t.ConnectSourceToTransform(), S_OK); },
                              true, false, E_NOTIMPL},
        ReceiveConnectionCase{"OtherPeer", [](InputPinTest& t) { ASSERT_EQ(t.ConnectSourceToTransform(), S_OK); },
                              false, false, VFW_E_ALREADY_CONNECTED},
        ReceiveConnectionCase{"Paused", [](InputPinTest& t) { ASSERT_EQ(t.transform->Pause(), S_OK); }, true, false,
                              VFW_E_NOT_STOPPED},
        ReceiveConnectionCase{"Running", [](InputPinTest& t) { ASSERT_EQ(t.transform->Run(0), S_OK); }, true, false,
                              VFW_E_NOT_STOPPED},
        ReceiveConnectionCase{"OutputConnected",
                              [](InputPinTest& t) {
                                // Joins the output while the input is still open, the reverse of
                                // the usual order. The input then refuses with E_UNEXPECTED.
                                const MediaType type = SmallVideo();
                                ASSERT_EQ(t.Output()->AttemptConnection(PinOf(t.sink, u"Input"), &type), S_OK);
                              },
                              true, false, E_UNEXPECTED},
        ReceiveConnectionCase{"TypeRefused",
                              [](InputPinTest& t) { t.transform->SetAcceptedPattern(SmallVideo(MEDIASUBTYPE_YUY2)); },
                              true, false, VFW_E_TYPE_NOT_ACCEPTED}),
    [](const auto& info) { return std::string(info.param.name); });

// The table can choose only between two real pins, so the null connector is tested here.
TEST_F(InputPinTest, NullConnectorIsRefused) {
  const MediaType type = SmallVideo();
  EXPECT_EQ(Input()->ReceiveConnection(nullptr, &type), E_POINTER);
}

// Both pins offer no types until the input is connected. Afterwards each offers one, and the
// input's is the type agreed with the source.
TEST_F(InputPinTest, ConnectionOffersTheTypeAndKeepsTheUpstreamSeeking) {
  EXPECT_EQ(Input()->GetMediaTypeCount(), 0);
  EXPECT_EQ(Output()->GetMediaTypeCount(), 0);
  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  MediaType offered;
  ASSERT_EQ(Input()->GetMediaTypeCount(), 1);
  ASSERT_EQ(Input()->GetMediaType(0, &offered), S_OK);
  EXPECT_TRUE(offered == SmallVideo());
  ASSERT_EQ(Output()->GetMediaTypeCount(), 1);
  EXPECT_NE(Input()->UpstreamSeeking(), nullptr);
}

// A connection is started from the output side, so Connect() on an input pin is refused even with
// a valid peer.
TEST_F(InputPinTest, ConnectOnAnInputPinIsUnexpected) {
  EXPECT_EQ(Input()->Connect(PinOf(sink, u"Input"), nullptr), E_UNEXPECTED);
}

TEST_F(InputPinTest, DisconnectAlsoDisconnectsTheOutputThroughTheGraph) {
  ConnectAll();
  ASSERT_EQ(Input()->Disconnect(), S_OK);
  EXPECT_FALSE(Input()->IsConnected());
  EXPECT_FALSE(Output()->IsConnected());
  EXPECT_FALSE(sink->GetPin(0)->IsConnected());
  // Two calls match the two ends of the output connection, the transform's output pin and the
  // sink's input pin.
  EXPECT_EQ(graph.DisconnectCalls(), 2);
  EXPECT_EQ(Input()->AllocatorInUse(), nullptr);
  EXPECT_EQ(Input()->UpstreamSeeking(), nullptr);
  EXPECT_EQ(Input()->GetMediaTypeCount(), 0);
  EXPECT_EQ(Output()->GetMediaTypeCount(), 0);
  // Disconnecting an open pin is no error: S_FALSE says there was nothing to undo.
  EXPECT_EQ(Input()->Disconnect(), S_FALSE);
}

// With no graph to ask, the input pin still has to clear both ends of the output connection.
TEST(InputPinOutsideAGraphTest, DisconnectStillTakesDownTheOutputConnection) {
  LONG alive = 0;
  {
    ComPtr<TestSource> source = TestSource::Create(&alive, {SmallVideo()});
    ComPtr<PassThroughTransform> transform = PassThroughTransform::Create(&alive);
    ComPtr<RecordingSink> sink = RecordingSink::Create(&alive);
    ASSERT_EQ(source->GetPin(0)->Connect(transform->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(transform->GetPin(1)->Connect(sink->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(transform->GetPin(0)->Disconnect(), S_OK);
    EXPECT_FALSE(transform->GetPin(1)->IsConnected());
    EXPECT_FALSE(sink->GetPin(0)->IsConnected());
    // Disconnect() works on one end of a connection, so the source's end is cleared separately.
    // The block then releases the filters before the counter is read.
    source->GetPin(0)->Disconnect();
  }
  EXPECT_EQ(alive, 0);
}

TEST_F(InputPinTest, ConnectionChangesNeedTheStoppedState) {
  ConnectAll();
  ASSERT_EQ(transform->Pause(), S_OK);
  // The refusal must come before anything is undone, so both connections are still in place
  // afterwards.
  EXPECT_EQ(Input()->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_TRUE(Input()->IsConnected());
  EXPECT_TRUE(Output()->IsConnected());
}

// With the output open, the error of the missing downstream pin comes back to the caller. Once it
// is connected the calls pass straight through, so two EndOfStream() calls arrive as two. The
// refused NewSegment(0, 10, 1.0) leaves no trace, and the sink counts one segment with the later
// values.
TEST_F(InputPinTest, StreamControlCallsGoToThePinDownstreamOfTheOutput) {
  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  EXPECT_EQ(Input()->EndOfStream(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(Input()->BeginFlush(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(Input()->EndFlush(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(Input()->NewSegment(0, 10, 1.0), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(ConnectTransformToSink(), S_OK);
  EXPECT_EQ(Input()->EndOfStream(), S_OK);
  EXPECT_EQ(Input()->EndOfStream(), S_OK);
  EXPECT_EQ(Input()->BeginFlush(), S_OK);
  EXPECT_EQ(Input()->EndFlush(), S_OK);
  EXPECT_EQ(Input()->NewSegment(5, 10, 1.5), S_OK);
  const StreamControls controls = sink->Controls();
  EXPECT_EQ(controls.endOfStreams, 2);
  EXPECT_EQ(controls.beginFlushes, 1);
  EXPECT_EQ(controls.endFlushes, 1);
  EXPECT_EQ(controls.newSegments, 1);
  EXPECT_EQ(controls.segmentStart, 5);
  EXPECT_EQ(controls.segmentStop, 10);
  EXPECT_EQ(controls.segmentRate, 1.5);
}

TEST_F(InputPinTest, ReceiveMultipleStopsAtTheFirstAnswerThatIsNotOk) {
  ComPtr<IMemAllocator> allocator;
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(sink->GetPin(0)->QueryInterface(IID_IMemInputPin, input.ppv()), S_OK);
  ASSERT_EQ(input->GetAllocator(&allocator.p()), S_OK);
  // Three buffers of 64 bytes, so the three samples below can be held at once without GetBuffer()
  // waiting for a free one.
  ALLOCATOR_PROPERTIES properties{3, 64, 1, 0}, actual{};
  ASSERT_EQ(allocator->SetProperties(&properties, &actual), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  ComPtr<IMediaSample> samples[3];
  for (auto& sample : samples) ASSERT_EQ(allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
  IMediaSample* batch[3] = {samples[0], samples[1], samples[2]};
  ASSERT_EQ(sink->Pause(), S_OK);

  // The replies are used up one per sample: the first is accepted, the second answers S_FALSE and
  // ends the batch. The processed count is therefore 1 and the third sample is not offered.
  sink->SetReplies({S_OK, S_FALSE, S_OK});
  LONG processed = -1;
  EXPECT_EQ(input->ReceiveMultiple(batch, 3, &processed), S_FALSE);
  EXPECT_EQ(processed, 1);
  EXPECT_EQ(sink->Received().size(), 1u);

  // An empty batch succeeds and still writes the count, replacing the 1 left from the call before.
  EXPECT_EQ(input->ReceiveMultiple(batch, 0, &processed), S_OK);
  EXPECT_EQ(processed, 0);
  EXPECT_EQ(input->ReceiveMultiple(batch, 3, &processed), S_OK);
  EXPECT_EQ(processed, 3);
  EXPECT_EQ(input->ReceiveMultiple(batch, 1, nullptr), E_POINTER);
  sink->Stop();
  allocator->Decommit();
}

// Without a downstream pin the answer is S_OK, meaning that Receive() may block. Once connected it
// follows the sink: S_FALSE without a delay, S_OK with one.
TEST_F(InputPinTest, ReceiveCanBlockAsksDownstream) {
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(Input()->QueryInterface(IID_IMemInputPin, input.ppv()), S_OK);
  EXPECT_EQ(input->ReceiveCanBlock(), S_OK);
  ConnectAll();
  EXPECT_EQ(input->ReceiveCanBlock(), S_FALSE);
  sink->SetDelay(1);
  EXPECT_EQ(input->ReceiveCanBlock(), S_OK);
}

// The pin holds one reference to the allocator it was last told of. Naming the same allocator
// twice leaves the count at 1, and switching to the pin's own brings it to 0.
TEST_F(InputPinTest, AllocatorHandshake) {
  ComPtr<IMemAllocator> own;
  ASSERT_EQ(Input()->GetAllocator(&own.p()), S_OK);
  EXPECT_EQ(own.get(), static_cast<IMemAllocator*>(&Input()->OwnAllocator()));
  EXPECT_EQ(Input()->GetAllocator(nullptr), E_POINTER);

  EXPECT_EQ(Input()->NotifyAllocator(nullptr, FALSE), E_POINTER);
  EXPECT_EQ(Input()->NotifyAllocator(&countingAllocator, TRUE), S_OK);
  EXPECT_EQ(Input()->NotifyAllocator(&countingAllocator, FALSE), S_OK);
  EXPECT_EQ(countingAllocator.references, 1);
  EXPECT_EQ(Input()->NotifyAllocator(own, FALSE), S_OK);
  EXPECT_EQ(countingAllocator.references, 0);
  EXPECT_EQ(Input()->AllocatorInUse(), own.get());

  ALLOCATOR_PROPERTIES properties{};
  // E_NOTIMPL means that the pin has no requirements, but a null pointer is still reported first.
  EXPECT_EQ(Input()->GetAllocatorRequirements(&properties), E_NOTIMPL);
  EXPECT_EQ(Input()->GetAllocatorRequirements(nullptr), E_POINTER);
  // The pin holds its own allocator, which counts on the filter: let it go.
  EXPECT_EQ(Input()->NotifyAllocator(&countingAllocator, FALSE), S_OK);
  // Connecting and disconnecting makes the pin let go of its allocator, so no reference to the
  // fixture's counting allocator is left at teardown.
  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  Input()->Disconnect();
}

}  // namespace
}  // namespace lvtest
