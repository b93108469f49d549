// The frame-rate controller between the test source and a recording sink. Most tests stall the
// sink (the worker then sits in its first delivery) and feed the controller's input by hand with
// chosen time stamps; the live tests let the source push through the whole chain.
#include "media/framework/FilterFpsController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "CaptureGraph.h"
#include "FilterTestKit.h"
#include "StartCounter.h"
#include "media/framework/InterfaceArray.h"
#include "media/framework/testsupport/CreateTestFilter.h"

namespace lvtest {
namespace {

using ryxds::FilterFpsController;
using ryxds::PinInputFpsController;

constexpr REFERENCE_TIME kSecond = 10000000;

// source -> controller -> sink in a graph. The source is only the upstream connection (and the
// allocator of the samples sent by hand) unless the graph runs.
struct FpsChain {
  explicit FpsChain(REFERENCE_TIME perFrame, LONG sourceLimit = -1) {
    source = TestSource::Create(&alive, {ryxcommon::DS::MediaType(MEDIASUBTYPE_RGB32, 32, 16, perFrame), 0,
                                         perFrame ? perFrame : 400000, sourceLimit, 0});
    fps = CreateTestFilter<FilterFpsController>(&alive);
    sink = RecordingSink::Create(&alive);
    graph.Add(source.get(), u"Source");
    graph.Add(fps.get(), u"FPS Controller Resize");
    graph.Add(sink.get(), u"Sink");
    EXPECT_EQ(graph.ConnectPins(source, u"Output", fps, u"Input"), S_OK);
    EXPECT_EQ(graph.ConnectPins(fps, u"Output", sink, u"Input"), S_OK);
    allocator = source->GetPin(0)->AllocatorInUse();
  }
  ~FpsChain() {
    sink->Hold(false);
    // Filters started by hand are stopped by hand.
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(sink.get()), static_cast<IBaseFilter*>(fps.get()),
                                static_cast<IBaseFilter*>(source.get())})
      filter->Stop();
    allocator->Decommit();
    allocator.Reset();
    graph.Release();
    source.Reset();
    fps.Reset();
    sink.Reset();
    EXPECT_EQ(alive, 0) << "a filter or sample was left alive";
  }

  PinInputFpsController& Input() { return *static_cast<PinInputFpsController*>(fps->GetPin(0)); }

  // The controller and the sink run; the source stays stopped.
  void StartByHand() {
    const HRESULT committed = allocator->Commit();
    ASSERT_TRUE(committed == S_OK || committed == VFW_E_ALREADY_COMMITTED);
    ASSERT_EQ(sink->Run(0), S_OK);
    ASSERT_EQ(fps->Run(0), S_OK);
  }

  ComPtr<IMediaSample> MakeSample(REFERENCE_TIME start) {
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
    if (!sample) return sample;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, 0x5A, static_cast<size_t>(sample->GetSize()));
    sample->SetActualDataLength(sample->GetSize());
    REFERENCE_TIME stop = start + 1;
    sample->SetTime(&start, &stop);
    return sample;
  }
  HRESULT Send(REFERENCE_TIME start) {
    ComPtr<IMediaSample> sample = MakeSample(start);
    return sample ? Input().Receive(sample) : E_FAIL;
  }

  // The worker delivers a first sample at time 0 and stays inside the stalled sink.
  void StallWorker() {
    sink->Hold(true);
    ASSERT_EQ(Send(0), S_OK);
    ASSERT_TRUE(Eventually([&] { return sink->Received().size() == 1; }));
  }

  double Stat(HRESULT (FilterFpsController::*get)(double*)) {
    double value = -1;
    EXPECT_EQ((fps.get()->*get)(&value), S_OK);
    return value;
  }

  LONG alive = 0;
  CaptureGraph graph;
  ComPtr<TestSource> source;
  ComPtr<FilterFpsController> fps;
  ComPtr<RecordingSink> sink;
  ComPtr<IMemAllocator> allocator;
};

struct LimitCase {
  REFERENCE_TIME perFrame;
  int limit;
};

class FpsLimit : public ::testing::TestWithParam<LimitCase> {};

// During the first second the limit is the nominal rate, at least 15; 30 without a rate.
TEST_P(FpsLimit, QueueStopsAtTheNominalRateDuringTheFirstSecond) {
  FpsChain chain(GetParam().perFrame);
  chain.StartByHand();
  chain.StallWorker();
  const int sent = GetParam().limit + 12;
  for (int i = 1; i <= sent; ++i) ASSERT_EQ(chain.Send(i * 10000), S_OK);
  EXPECT_EQ(chain.fps->QueueLength(), static_cast<size_t>(GetParam().limit));
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetDroppedTotal), 12);
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetDroppedLastSecond), 12);
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetInputRate), sent + 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, FpsLimit,
                         ::testing::Values(LimitCase{400000, 25}, LimitCase{1000000, 15}, LimitCase{0, 30}));

TEST(FpsController, AfterTheFirstSecondTheLimitIsWhatWasDelivered) {
  FpsChain chain(400000);
  chain.StartByHand();
  // Seven deliveries in the first second.
  for (int i = 1; i <= 7; ++i) ASSERT_EQ(chain.Send(i * kSecond / 10), S_OK);
  ASSERT_TRUE(Eventually([&] { return chain.sink->Received().size() == 7; }));
  ASSERT_TRUE(Eventually([&] { return chain.fps->QueueLength() == 0; }));
  chain.sink->Hold(true);
  ASSERT_EQ(chain.Send(kSecond), S_OK);
  ASSERT_TRUE(Eventually([&] { return chain.sink->Received().size() == 8; }));
  // A steady 7 per second holds the queue at 7: each new sample drops one.
  for (int i = 1; i <= 12; ++i) {
    ASSERT_EQ(chain.Send(kSecond + i * 10000), S_OK);
    EXPECT_EQ(chain.fps->QueueLength(), static_cast<size_t>(std::min(i, 7)));
  }
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetDroppedTotal), 5);
}

TEST(FpsController, NothingDeliveredForASecondMakesTheLimitZero) {
  FpsChain chain(400000);
  chain.StartByHand();
  chain.StallWorker();
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(chain.Send(kSecond + kSecond / 2 + i * 10000), S_OK);
    EXPECT_EQ(chain.fps->QueueLength(), 1u);
  }
  // Every sample counts as meeting a full queue, even the one that met an empty queue.
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetDroppedLastSecond), 5);
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetDroppedTotal), 4);
}

// The generator is seeded once, so drops made within one second still pick different samples:
// after 600 samples into a queue of 30, the survivors are spread over the latest ones, the newest
// is among them and none of the earliest survived.
TEST(FpsController, DropsPickRandomQueuedSamplesAndNeverTheNewest) {
  FpsChain chain(0);
  chain.StartByHand();
  chain.StallWorker();
  constexpr int kSent = 600;
  for (int i = 1; i <= kSent; ++i) ASSERT_EQ(chain.Send(i * 1000), S_OK);
  ASSERT_EQ(chain.fps->QueueLength(), 30u);
  chain.sink->Hold(false);
  ASSERT_TRUE(Eventually([&] { return chain.sink->Received().size() == 31; }));

  std::vector<int> survivors;
  for (const ReceivedSample& received : chain.sink->Received())
    if (received.start > 0) survivors.push_back(static_cast<int>(received.start / 1000));
  ASSERT_EQ(survivors.size(), 30u);
  EXPECT_TRUE(std::is_sorted(survivors.begin(), survivors.end()));
  EXPECT_EQ(survivors.back(), kSent);
  EXPECT_GT(survivors.front(), 10);
  EXPECT_NE(survivors.front(), kSent - 29) << "always the front dropped";
}

TEST(FpsController, AFailingDownstreamCountsAsDropped) {
  FpsChain chain(400000);
  chain.sink->SetReplies({}, E_FAIL);
  chain.StartByHand();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(chain.Send(i * 10000), S_OK);
  EXPECT_TRUE(Eventually([&] { return chain.Stat(&FilterFpsController::GetDroppedTotal) == 5; }));
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetDroppedLastSecond), 0);
}

// A copy that gets no buffer is neither queued nor counted as received, but the full queue it
// met has already dropped its sample and counted as full.
TEST(FpsController, ACopyWithoutABufferStillDropsFromAFullQueue) {
  FpsChain chain(400000);
  chain.StartByHand();
  chain.StallWorker();
  for (int i = 1; i <= 25; ++i) ASSERT_EQ(chain.Send(i * 10000), S_OK);
  ASSERT_EQ(chain.fps->QueueLength(), 25u);
  ASSERT_EQ(chain.Stat(&FilterFpsController::GetDroppedTotal), 0);
  ASSERT_EQ(chain.fps->GetPin(1)->AllocatorInUse()->Decommit(), S_OK);
  EXPECT_EQ(chain.Send(26 * 10000), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(chain.fps->QueueLength(), 24u);
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetDroppedTotal), 1);
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetDroppedLastSecond), 1);
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetInputRate), 26);
}

TEST(FpsController, StatesAndTheWorkerHandshake) {
  FpsChain chain(400000);
  ASSERT_EQ(chain.allocator->Commit(), S_OK);
  EXPECT_EQ(chain.Send(0), VFW_E_WRONG_STATE);
  EXPECT_EQ(chain.Stat(&FilterFpsController::GetAverageInputRate), 0);
  chain.StartByHand();
  // The worker answers one start only; a Pause after Run keeps it.
  EXPECT_EQ(chain.Input().CallWorker(1), E_UNEXPECTED);
  ASSERT_EQ(chain.fps->Pause(), S_OK);
  EXPECT_TRUE(chain.Input().ThreadExists());
  EXPECT_EQ(chain.Input().CallWorker(1), E_UNEXPECTED);
  ASSERT_EQ(chain.fps->Stop(), S_OK);
  EXPECT_FALSE(chain.Input().ThreadExists());
  EXPECT_EQ(chain.Send(0), VFW_E_WRONG_STATE);
}

TEST(FpsController, CopiesCarryTimesAndBytes) {
  FpsChain chain(400000);
  chain.StartByHand();
  ASSERT_EQ(chain.Send(3 * kSecond / 10), S_OK);
  ASSERT_TRUE(Eventually([&] { return chain.sink->Received().size() == 1; }));
  const ReceivedSample received = chain.sink->Received()[0];
  EXPECT_EQ(received.start, 3 * kSecond / 10);
  EXPECT_EQ(received.length, 32 * 16 * 4);
  EXPECT_EQ(received.firstByte, 0x5A);
  EXPECT_DOUBLE_EQ(chain.Stat(&FilterFpsController::GetAverageInputRate), 1 / 0.3);
}

TEST(FpsController, TheFirstSampleSinkFiresOncePerStart) {
  FpsChain chain(400000);
  StartCounter counter;
  ASSERT_EQ(chain.fps->SetFirstSampleSink(counter.Functor()), S_OK);
  for (int run = 1; run <= 2; ++run) {
    chain.StartByHand();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(chain.Send(i * 10000), S_OK);
    EXPECT_EQ(counter.calls, run);
    EXPECT_EQ(counter.lastValue, 0);
    chain.sink->Stop();
    chain.fps->Stop();
  }
}

// Pass by reference: a bundle's pictures stay referenced while it is queued or being delivered,
// and are let go when it is delivered, dropped or flushed.
TEST(FpsController, BundlePicturesAreHeldUntilDeliveryDropOrFlush) {
  FpsChain chain(0);
  ASSERT_EQ(chain.fps->SetPassByReference(0x101), S_OK);
  chain.StartByHand();
  ComPtr<IMediaSample> picture = chain.MakeSample(0);
  auto references = [&] {
    picture->AddRef();
    return picture->Release();
  };
  const ULONG base = references();
  auto sendBundle = [&](REFERENCE_TIME start) {
    ComPtr<IMediaSample> bundle = chain.MakeSample(start);
    BYTE* data = nullptr;
    bundle->GetPointer(&data);
    InterfaceArray array;
    array.count = 1;
    array.samples[0] = picture;
    array.Store(data);
    InterfaceArray::SetReferenceFlag(data);
    bundle->SetActualDataLength(sizeof(InterfaceArray));
    return chain.Input().Receive(bundle);
  };

  chain.sink->Hold(true);
  ASSERT_EQ(sendBundle(0), S_OK);
  ASSERT_TRUE(Eventually([&] { return chain.sink->Received().size() == 1; }));
  for (int i = 1; i <= 40; ++i) ASSERT_EQ(sendBundle(i * 1000), S_OK);
  // One in delivery, thirty queued; ten dropped.
  EXPECT_EQ(references(), base + 31);

  // Stop while a delivery is in progress: the queue is flushed.
  std::thread stopper([&] { chain.fps->Stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  chain.sink->Hold(false);
  stopper.join();
  EXPECT_EQ(references(), base);
  // The bundles went downstream themselves, not copies.
  EXPECT_EQ(chain.sink->Received()[0].length, static_cast<LONG>(sizeof(InterfaceArray)));
}

// The live case: the source pushes through the controller into a slow sink, repeatedly started
// and stopped, while another thread reads the statistics.
TEST(FpsController, LiveSourceSlowSinkRepeatedStartStop) {
  FpsChain chain(400000);
  chain.sink->SetDelay(2);
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    while (reading) {
      double value;
      chain.fps->GetInputRate(&value);
      chain.fps->GetAverageInputRate(&value);
      chain.fps->GetDroppedLastSecond(&value);
      chain.fps->GetDroppedTotal(&value);
    }
  });
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t before = chain.sink->Received().size();
    ASSERT_EQ(chain.graph.Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return chain.sink->Received().size() >= before + 3; }));
    if (round % 2) {
      ASSERT_EQ(chain.graph.Pause(), S_OK);
    }
    ASSERT_EQ(chain.graph.Stop(), S_OK);
    EXPECT_EQ(chain.fps->QueueLength(), 0u);
  }
  reading = false;
  reader.join();
  EXPECT_GT(chain.Stat(&FilterFpsController::GetDroppedTotal), 0);
}

}  // namespace
}  // namespace lvtest
