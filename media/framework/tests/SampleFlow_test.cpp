// Samples through source -> pass-through -> sink over the negotiated allocators, and the state
// changes of a graph while its live source pushes. Every filter must be gone at the end, which
// also means every sample went back to its allocator (each holds its allocator's filter).
#include <gtest/gtest.h>

#include "FilterTestKit.h"
#include "media/framework/InputPin.h"
#include "media/framework/OutputPin.h"

namespace lvtest {
namespace {

constexpr REFERENCE_TIME kDuration = 400000;
constexpr LONG kPictureBytes = 32 * 16 * 4;

class SampleFlowTest : public FilterChainTest {
 public:
  explicit SampleFlowTest(LONG limit = -1) : FilterChainTest({SmallVideo(), 0, kDuration, limit, 0}) {}

  size_t ReceivedCount() { return sink->Received().size(); }
};

class LimitedSampleFlowTest : public SampleFlowTest {
 public:
  LimitedSampleFlowTest() : SampleFlowTest(50) {}
};

TEST_F(LimitedSampleFlowTest, SamplesArriveInOrderWithTheirTimesAndBytes) {
  ConnectAll();
  ryxcommon::DS::BasePin* transformInput = transform->GetPin(0);
  ryxcommon::DS::BasePin* sinkInput = sink->GetPin(0);
  EXPECT_EQ(source->GetPin(0)->AllocatorInUse(), static_cast<IMemAllocator*>(&transformInput->OwnAllocator()));
  EXPECT_EQ(transform->GetPin(1)->AllocatorInUse(), static_cast<IMemAllocator*>(&sinkInput->OwnAllocator()));

  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return sink->Controls().endOfStreams == 1; }));
  ASSERT_EQ(graph.Stop(), S_OK);

  const std::vector<ReceivedSample> received = sink->Received();
  ASSERT_EQ(received.size(), 50u);
  for (size_t i = 0; i < received.size(); ++i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    EXPECT_EQ(received[i].start, static_cast<REFERENCE_TIME>(i) * kDuration);
    EXPECT_EQ(received[i].stop, static_cast<REFERENCE_TIME>(i + 1) * kDuration);
    EXPECT_EQ(received[i].length, kPictureBytes);
    EXPECT_EQ(received[i].firstByte, i & 0xFF);
  }
  EXPECT_EQ(source->Delivered(), 50);
  EXPECT_EQ(source->Refused(), 0);
}

TEST_F(SampleFlowTest, RefusedSamplesAreCountedAndStillReturned) {
  ConnectAll();
  sink->SetReplies({}, S_FALSE);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return source->Refused() >= 20; }));
  ASSERT_EQ(graph.Stop(), S_OK);
  EXPECT_EQ(ReceivedCount(), 0u);
}

TEST_F(SampleFlowTest, APausedLiveSourceDeliversNothing) {
  ConnectAll();
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return ReceivedCount() >= 5; }));
  ASSERT_EQ(graph.Pause(), S_OK);
  const size_t paused = ReceivedCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReceivedCount(), paused);
}

TEST_F(SampleFlowTest, RunPauseAndStopRepeatedlyWhileTheSourcePushes) {
  ConnectAll();
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Some rounds with a slow sink, some with a refusing one.
    sink->SetDelay(round % 3 == 1 ? 1 : 0);
    sink->SetReplies({}, round % 5 == 4 ? S_FALSE : S_OK);
    const LONG before = source->Delivered() + source->Refused();
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return source->Delivered() + source->Refused() >= before + 3; }));
    if (round % 2 == 0) {
      ASSERT_EQ(graph.Pause(), S_OK);
      ASSERT_EQ(graph.Run(), S_OK);
    }
    ASSERT_EQ(round % 4 == 3 ? graph.Pause() : graph.Stop(), S_OK);
  }
  ASSERT_EQ(graph.Stop(), S_OK);

  const std::vector<ReceivedSample> received = sink->Received();
  ASSERT_FALSE(received.empty());
  for (size_t i = 1; i < received.size(); ++i) ASSERT_LT(received[i - 1].start, received[i].start);
}

}  // namespace
}  // namespace lvtest
