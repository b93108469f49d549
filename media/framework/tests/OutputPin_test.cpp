/*
 * Exercises the output pin of a transform filter that sits between a test source and a test sink.
 * The tests mostly connect the source to the transform first, because the output refuses a
 * connection until the input has one, then connect the output and look at the state of both ends.
 * They cover the choice of media type and allocator, the filter states that block changes,
 * delivery, and seeking calls that travel upstream. Each pin holds its own half of a connection,
 * so the two halves are checked and released separately.
 */
#include "media/framework/OutputPin.h"

#include <gtest/gtest.h>

#include <string>

#include "FilterTestKit.h"
#include "media/framework/InputPin.h"
#include "media/framework/MediaTypeFunctions.h"

namespace lvtest {
namespace {

using ryxcommon::DS::InputPin;
using ryxcommon::DS::MediaType;
using ryxcommon::DS::OutputPin;

class OutputPinTest : public FilterChainTest {
 public:
  // The casts in these helpers are unchecked and rest on the pin order: on the transform pin 0 is
  // the input and pin 1 the output, on the sink pin 0 is the input.
  InputPin* Input() { return static_cast<InputPin*>(transform->GetPin(0)); }
  OutputPin* Output() { return static_cast<OutputPin*>(transform->GetPin(1)); }
  InputPin* SinkInput() { return static_cast<InputPin*>(sink->GetPin(0)); }
};

TEST_F(OutputPinTest, OutputBeforeInputIsUnexpected) {
  EXPECT_EQ(ConnectTransformToSink(), E_UNEXPECTED);
  EXPECT_FALSE(Output()->IsConnected());
  EXPECT_FALSE(SinkInput()->IsConnected());
}

TEST_F(OutputPinTest, ConnectRules) {
  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  EXPECT_EQ(Output()->Connect(nullptr, nullptr), E_POINTER);
  // A pin without IMemInputPin cannot receive.
  ComPtr<TestSource> other = TestSource::Create(&alive, {SmallVideo()});
  EXPECT_EQ(Output()->Connect(other->GetPin(0), nullptr), E_NOINTERFACE);
  // The caller's type must pass the filter's own test (the input's subtype).
  const MediaType yuy2 = SmallVideo(MEDIASUBTYPE_YUY2);
  EXPECT_EQ(Output()->Connect(SinkInput(), &yuy2), VFW_E_TYPE_NOT_ACCEPTED);
  // The receiving pin's refusal comes back unchanged.
  sink->SetAcceptedPattern(yuy2);
  // With no type given the output proposes its own, and the sink, which now wants yuy2, turns it
  // down. The failed attempt must leave no peer and no allocator behind, or the successful Connect
  // further down would start from a half-made connection.
  EXPECT_EQ(Output()->Connect(SinkInput(), nullptr), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_FALSE(Output()->IsConnected());
  EXPECT_EQ(Output()->DownstreamInput(), nullptr);
  EXPECT_EQ(Output()->AllocatorInUse(), nullptr);

  sink->SetAcceptedPattern(SmallVideo());
  const MediaType rgb = SmallVideo();
  ASSERT_EQ(Output()->Connect(SinkInput(), &rgb), S_OK);
  EXPECT_EQ(Output()->Connect(SinkInput(), nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_TRUE(Output()->ConnectionType() == rgb);
  EXPECT_TRUE(SinkInput()->ConnectionType() == rgb);
}

TEST_F(OutputPinTest, ConnectAndDisconnectNeedTheStoppedState) {
  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  // Paused already counts as not stopped. The transform can pause with its output unconnected, so
  // the refusal that follows is owed to the state alone.
  ASSERT_EQ(transform->Pause(), S_OK);
  EXPECT_EQ(ConnectTransformToSink(), VFW_E_NOT_STOPPED);
  ASSERT_EQ(transform->Stop(), S_OK);
  ASSERT_EQ(ConnectTransformToSink(), S_OK);
  ASSERT_EQ(transform->Run(0), S_OK);
  EXPECT_EQ(Output()->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(Input()->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_TRUE(Output()->IsConnected());
}

TEST_F(OutputPinTest, DisconnectLeavesThePeerToTheGraph) {
  ConnectAll();
  // Disconnect clears this pin's half: the peer, its input interface and the allocator. The sink
  // still believes it is connected until it is told itself. A second call finds nothing to release
  // and answers S_FALSE, which is a success code, so callers that only test for failure do not
  // notice it.
  ASSERT_EQ(Output()->Disconnect(), S_OK);
  EXPECT_FALSE(Output()->IsConnected());
  EXPECT_EQ(Output()->DownstreamInput(), nullptr);
  EXPECT_EQ(Output()->AllocatorInUse(), nullptr);
  EXPECT_TRUE(SinkInput()->IsConnected());
  EXPECT_EQ(Output()->Disconnect(), S_FALSE);
  EXPECT_EQ(Output()->GetMediaTypeCount(), 1) << "the input is still connected";
}

TEST_F(OutputPinTest, TheDownstreamAllocatorIsUsedAndOurOwnOtherwise) {
  ConnectAll();
  EXPECT_EQ(Output()->AllocatorInUse(), static_cast<IMemAllocator*>(&SinkInput()->OwnAllocator()));
  EXPECT_EQ(SinkInput()->AllocatorInUse(), Output()->AllocatorInUse());
  // Taking the sink out of the graph and adding it again stands in for explicit disconnects, so
  // that the next connect negotiates an allocator afresh.
  ASSERT_EQ(graph.RemoveFilter(sink), S_OK);
  ASSERT_EQ(graph.AddFilter(sink, u"Sink"), S_OK);

  // With no allocator to be had from the sink, the output falls back on its own and hands it to
  // the sink, so both pins still end up on the same one.
  sink->OfferAllocator(nullptr, true);
  ASSERT_EQ(ConnectTransformToSink(), S_OK);
  EXPECT_EQ(Output()->AllocatorInUse(), static_cast<IMemAllocator*>(&Output()->OwnAllocator()));
  EXPECT_EQ(SinkInput()->AllocatorInUse(), Output()->AllocatorInUse());
  ALLOCATOR_PROPERTIES properties{};
  ASSERT_EQ(Output()->AllocatorInUse()->GetProperties(&properties), S_OK);
  // The buffer holds one whole picture: 32 x 16 pixels of 4 bytes are 2048 bytes.
  EXPECT_EQ(properties.cbBuffer, 32 * 16 * 4);
}

// The requirements are passed to the sink only when asked is true; otherwise the sink is left
// without any and that field is ignored.
struct RequirementsCase {
  const char* name;
  bool asked;
  ALLOCATOR_PROPERTIES requirements;
  ALLOCATOR_PROPERTIES expected;
};

class AllocatorRequirements : public OutputPinTest, public ::testing::WithParamInterface<RequirementsCase> {};

TEST_P(AllocatorRequirements, AreRaisedToWhatTheConnectionNeeds) {
  const RequirementsCase& c = GetParam();
  if (c.asked) sink->SetRequirements(c.requirements);
  // The sink offers an allocator that records the properties requested from it, so the test sees
  // what the output pin asked for during the connect.
  sink->OfferAllocator(&countingAllocator);
  ConnectAll();
  const ALLOCATOR_PROPERTIES& got = countingAllocator.requested;
  EXPECT_EQ(got.cBuffers, c.expected.cBuffers);
  EXPECT_EQ(got.cbBuffer, c.expected.cbBuffer);
  EXPECT_EQ(got.cbAlign, c.expected.cbAlign);
  EXPECT_EQ(got.cbPrefix, c.expected.cbPrefix);
  EXPECT_EQ(SinkInput()->AllocatorInUse(), &countingAllocator);
}

constexpr LONG kPicture = 32 * 16 * 4;

// Each property has a floor of its own: one buffer, 2048 bytes, alignment 1, prefix 0. TooLittle
// is lifted to it field by field (0 to 1, 100 to 2048, 0 to 1, -5 to 0), while More lies above it
// everywhere and passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllocatorRequirements,
    ::testing::Values(RequirementsCase{"NotAsked", false, {}, {1, kPicture, 1, 0}},
                      RequirementsCase{"TooLittle", true, {0, 100, 0, -5}, {1, kPicture, 1, 0}},
                      RequirementsCase{"More", true, {4, kPicture + 10, 16, 8}, {4, kPicture + 10, 16, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputPinTest, QueryAcceptAppliesTheOutputTests) {
  const MediaType rgb = SmallVideo(), yuy2 = SmallVideo(MEDIASUBTYPE_YUY2);
  EXPECT_EQ(Output()->QueryAccept(nullptr), E_POINTER);
  // Input unconnected: only the pin's own check counts.
  EXPECT_EQ(Output()->QueryAccept(&yuy2), S_OK);
  transform->SetAcceptedPattern(rgb);
  EXPECT_EQ(Output()->QueryAccept(&yuy2), S_FALSE);
  // The all-null pattern replaces the rgb one, so the refusal of yuy2 below comes from the newly
  // connected input and not from the pattern set above.
  transform->SetAcceptedPattern(MediaType(ryxcommon::DS::MediaTypeRecord{GUID_NULL, GUID_NULL, GUID_NULL, 0, FALSE}));
  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  EXPECT_EQ(Output()->QueryAccept(&rgb), S_OK);
  EXPECT_EQ(Output()->QueryAccept(&yuy2), S_FALSE);
  MediaType bare = rgb;
  // The copy keeps the rgb subtype but gets a format block of size zero, so a matching subtype is
  // not enough to be accepted.
  ryxcommon::DS::AllocFormatBuffer(&bare, 0, false);
  EXPECT_EQ(Output()->QueryAccept(&bare), S_FALSE);
}

TEST_F(OutputPinTest, CallsMeantForInputPinsAreUnexpected) {
  const MediaType rgb = SmallVideo();
  EXPECT_EQ(Output()->ReceiveConnection(source->GetPin(0), &rgb), E_UNEXPECTED);
  EXPECT_EQ(Output()->EndOfStream(), E_UNEXPECTED);
  EXPECT_EQ(Output()->BeginFlush(), E_UNEXPECTED);
  EXPECT_EQ(Output()->EndFlush(), E_UNEXPECTED);
  EXPECT_EQ(Output()->NewSegment(0, 1, 1.0), E_UNEXPECTED);
}

TEST_F(OutputPinTest, AgreeMediaTypeTriesTheReceivingPinsTypesThenOurs) {
  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  // Partial: only the major type is given; the sink offers nothing, so our type is tried.
  const MediaType partial(ryxcommon::DS::MediaTypeRecord{MEDIATYPE_Video, GUID_NULL, GUID_NULL, 0, FALSE});
  ASSERT_EQ(Output()->AgreeMediaType(SinkInput(), &partial), S_OK);
  EXPECT_TRUE(Output()->ConnectionType() == SmallVideo());
  EXPECT_EQ(Output()->ConnectedPin(), static_cast<IPin*>(SinkInput()));
  // Both ends are disconnected one by one, since releasing one pin leaves the other connected and
  // the next attempt would then be refused.
  graph.Disconnect(SinkInput());
  graph.Disconnect(Output());

  // The receiving pin's own type comes first.
  const MediaType larger(MEDIASUBTYPE_RGB32, 64, 32, 400000);
  // The transform's own type is the 32 x 16 picture, so ending up with 64 x 32 shows that the
  // sink's type was tried before it.
  sink->SetAcceptedPattern(larger);
  ASSERT_EQ(Output()->AgreeMediaType(SinkInput(), nullptr), S_OK);
  EXPECT_TRUE(Output()->ConnectionType() == larger);
  graph.Disconnect(SinkInput());
  graph.Disconnect(Output());

  // Nothing matches the partial type.
  const MediaType audio(ryxcommon::DS::MediaTypeRecord{MEDIATYPE_Audio, GUID_NULL, GUID_NULL, 0, FALSE});
  EXPECT_EQ(Output()->AgreeMediaType(SinkInput(), &audio), VFW_E_NO_ACCEPTABLE_TYPES);
  // A refusal by the receiving pin is not reported over the generic answer.
  sink->SetAcceptedPattern(SmallVideo(MEDIASUBTYPE_YUY2));
  EXPECT_EQ(Output()->AgreeMediaType(SinkInput(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  // A fully specified type is attempted once, as it is.
  const MediaType yuy2 = SmallVideo(MEDIASUBTYPE_YUY2);
  // The sink wants yuy2 by now, so this refusal comes from the transform's own test. With a
  // complete type the specific error is returned instead of the generic one that ends a search.
  EXPECT_EQ(Output()->AgreeMediaType(SinkInput(), &yuy2), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_FALSE(Output()->IsConnected());
  EXPECT_TRUE(Output()->ConnectionType() == MediaType());
}

TEST_F(OutputPinTest, DeliveryFromAnUnconnectedOutputDropsTheSample) {
  RyxFlvSDK::Allocator& pool = Output()->OwnAllocator();
  ALLOCATOR_PROPERTIES properties{1, 64, 1, 0}, actual{};
  ASSERT_EQ(pool.SetProperties(&properties, &actual), S_OK);
  // One buffer that may not grow turns the pool into a leak detector: if Deliver kept a reference
  // to the sample, the second GetBuffer would find the pool empty. AM_GBF_NOWAIT makes that a
  // failed call rather than a wait without end.
  ASSERT_EQ(pool.SetGrowOnDemand(FALSE), S_OK);
  ASSERT_EQ(pool.Commit(), S_OK);
  ComPtr<IMediaSample> sample;
  ASSERT_EQ(pool.GetBuffer(&sample.p(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  EXPECT_EQ(Output()->Deliver(sample), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(Output()->Deliver(nullptr), E_POINTER);
  sample.Reset();
  // The only buffer is back in the pool.
  EXPECT_EQ(pool.GetBuffer(&sample.p(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  sample.Reset();
  pool.Decommit();
}

TEST_F(OutputPinTest, SeekingPassesThroughToTheUpstreamPin) {
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(Output()->QueryInterface(IID_IMediaSeeking, seeking.ppv()), S_OK);
  LONGLONG position = -1;
  // The output has no position of its own to report. While the input is unconnected there is
  // nobody upstream to ask, and each call made here answers with the wrong-state error.
  EXPECT_EQ(seeking->GetCurrentPosition(&position), VFW_E_WRONG_STATE);
  EXPECT_EQ(seeking->SetRate(2.0), VFW_E_WRONG_STATE);
  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
  EXPECT_EQ(position, 0);
  // The source has no upstream of its own: its other seeking calls end there.
  EXPECT_EQ(seeking->GetDuration(&position), VFW_E_WRONG_STATE);
  EXPECT_EQ(seeking->GetCurrentPosition(nullptr), E_POINTER);
}

}  // namespace
}  // namespace lvtest
