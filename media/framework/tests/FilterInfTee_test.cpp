// The tee between the test source and recording sinks: pin naming, shared samples, independent
// consumers, in-band end of stream and flushes, the bounded queues and connection undo.
#include "media/framework/FilterInfTee.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "CaptureGraph.h"
#include "FilterTestKit.h"
#include "media/framework/testsupport/CreateTestFilter.h"

namespace lvtest {
namespace {

using ryxds::FilterInfTee;
using ryxds::PinOutputInfTee;

// Drives one tee with hand-made or pushed samples and watches what two recording sinks receive.
// Samples enter through the tee's input pin, wait in a queue per output and reach each sink on a
// worker of that output, so results are polled with Eventually, unless the tee itself promises
// delivery before a call returns. Holding a sink blocks its worker, which makes queue lengths and
// reference counts predictable. Tests with hand-made samples connect first, since that fetches the
// allocator, and then start the tee and sinks. The object counter must be back at zero once the
// fixture has let go of everything.
class TeeTest : public ::testing::Test {
 public:
  TeeTest() {
    source = TestSource::Create(&alive, {SmallVideo()});
    tee = CreateTestFilter<FilterInfTee>(&alive);
    fast = RecordingSink::Create(&alive);
    slow = RecordingSink::Create(&alive);
    graph.Add(source.get(), u"Source");
    graph.Add(tee.get(), u"Tee");
    graph.Add(fast.get(), u"Fast");
    graph.Add(slow.get(), u"Slow");
  }
  // The order matters. Held sinks are let go first, because a worker blocked in a sink could keep
  // Stop from finishing. The members are then reset by hand: their own destructors run only after
  // this body, too late for the check of the counter.
  ~TeeTest() override {
    fast->Hold(false);
    slow->Hold(false);
    // Filters started by hand are stopped by hand.
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(fast.get()), static_cast<IBaseFilter*>(slow.get()),
                                static_cast<IBaseFilter*>(tee.get()), static_cast<IBaseFilter*>(source.get())})
      if (filter) filter->Stop();
    if (allocator) allocator->Decommit();
    allocator.Reset();
    graph.Release();
    source.Reset();
    tee.Reset();
    fast.Reset();
    slow.Reset();
    EXPECT_EQ(alive, 0) << "a filter, pin or sample was left alive";
  }

  // source -> tee, Output1 -> fast, Output2 -> slow.
  void ConnectAll() {
    // The input has to be connected first, as the tee refuses output connections without it.
    // Output2 exists only once Output1 is connected, so the two sinks cannot be swapped either.
    // Afterwards the tee has four pins: the input, two connected outputs and a free Output3.
    ASSERT_EQ(graph.ConnectPins(source, u"Output", tee, u"Input"), S_OK);
    ASSERT_EQ(graph.ConnectPins(tee, u"Output1", fast, u"Input"), S_OK);
    ASSERT_EQ(graph.ConnectPins(tee, u"Output2", slow, u"Input"), S_OK);
    allocator = source->GetPin(0)->AllocatorInUse();
  }
  // The tee and the sinks run; samples come by hand from the source's allocator.
  void StartByHand() {
    ASSERT_EQ(allocator->Commit(), S_OK);
    // Consumers start before the tee, so that they are ready for the first sample it hands on. The
    // source is left out: if it ran, its own samples would mix with those the test counts.
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(fast.get()), static_cast<IBaseFilter*>(slow.get()),
                                static_cast<IBaseFilter*>(tee.get())})
      ASSERT_EQ(filter->Run(0), S_OK);
  }
  ComPtr<IMediaSample> MakeSample(REFERENCE_TIME start) {
    ComPtr<IMediaSample> sample;
    // EXPECT_EQ is used because the ASSERT macros return without a value, which does not compile
    // in a function with a result. A failure gives a null sample, and Send turns that into E_FAIL.
    EXPECT_EQ(allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME stop = start + 1;
    if (sample) sample->SetTime(&start, &stop);
    return sample;
  }
  IMemInputPin* TeeInput() { return static_cast<ryxds::PinInputInfTee*>(tee->GetPin(0)); }
  // The local reference ends with the call, so afterwards only the tee's queues and the sinks can
  // keep the sample from going back to the allocator.
  HRESULT Send(REFERENCE_TIME start) {
    ComPtr<IMediaSample> sample = MakeSample(start);
    return sample ? TeeInput()->Receive(sample) : E_FAIL;
  }
  // Index 0 is the input, so the index of an output equals the number in its name. The cast is
  // unchecked: ask only for outputs that exist.
  PinOutputInfTee& Output(int number) { return *static_cast<PinOutputInfTee*>(tee->GetPin(number)); }
  // Release returns the count that is left, which is the count before AddRef. It includes the
  // caller's own reference, so tests compare against a base value instead of a fixed number.
  static ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
  }

  // Declared first and therefore destroyed last: the filters hold a pointer to this counter and
  // still use it while they go away.
  LONG alive = 0;
  CaptureGraph graph;
  ComPtr<TestSource> source;
  ComPtr<FilterInfTee> tee;
  ComPtr<RecordingSink> fast, slow;
  ComPtr<IMemAllocator> allocator;
};

TEST_F(TeeTest, OutputsAreNumberedAndNumbersAreNeverReused) {
  EXPECT_EQ(tee->GetPinCount(), 2);
  EXPECT_TRUE(PinOf(tee, u"Output1"));
  EXPECT_FALSE(PinOf(tee, u"Output2"));
  // The receiving sink is fine; it is the unconnected tee input that makes this fail.
  EXPECT_EQ(graph.ConnectPins(tee, u"Output1", fast, u"Input"), E_UNEXPECTED);

  ASSERT_EQ(graph.ConnectPins(source, u"Output", tee, u"Input"), S_OK);
  ASSERT_EQ(graph.ConnectPins(tee, u"Output1", fast, u"Input"), S_OK);
  EXPECT_TRUE(PinOf(tee, u"Output2"));
  EXPECT_FALSE(PinOf(tee, u"output2"));
  // Both ends are disconnected. The second call accepts any success code, because a pin that has
  // already lost its peer answers S_FALSE.
  ASSERT_EQ(graph.graph->Disconnect(PinOf(fast, u"Input")), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.graph->Disconnect(PinOf(tee, u"Output1"))));
  ASSERT_EQ(graph.ConnectPins(tee, u"Output1", fast, u"Input"), S_OK);
  // Each connection of an output adds a new pin, even when a free one is left. Output1 was
  // connected twice, so Output2 and Output3 exist and the count is 1 input + 3 outputs = 4.
  EXPECT_TRUE(PinOf(tee, u"Output3"));
  EXPECT_EQ(tee->GetPinCount(), 4);

  ASSERT_EQ(tee->Pause(), S_OK);
  EXPECT_EQ(graph.ConnectPins(tee, u"Output2", slow, u"Input"), VFW_E_NOT_STOPPED);
  EXPECT_EQ(PinOf(tee, u"Output1")->Disconnect(), VFW_E_NOT_STOPPED);
}

TEST_F(TeeTest, InputInternalConnectionsWriteAtMostTheCallersCount) {
  ConnectAll();  // three outputs now
  IPin* pins[4] = {};
  ULONG count = 2;
  // Two slots are too few for three outputs. The call then reports the needed count and writes no
  // pin at all, so there is nothing to release on this path.
  EXPECT_EQ(TeeInput() ? PinOf(tee, u"Input")->QueryInternalConnections(pins, &count) : E_FAIL, S_FALSE);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(pins[0], nullptr);
  count = 4;
  ASSERT_EQ(PinOf(tee, u"Input")->QueryInternalConnections(pins, &count), S_OK);
  ASSERT_EQ(count, 3u);
  // Each pin returned carries a reference that belongs to the caller; without these calls the
  // counter check at the end would fail.
  for (ULONG i = 0; i < count; ++i) pins[i]->Release();
  EXPECT_EQ(pins[3], nullptr);
}

TEST_F(TeeTest, ReceiveWhileStoppedOrWithoutOutputs) {
  ASSERT_EQ(graph.ConnectPins(source, u"Output", tee, u"Input"), S_OK);
  allocator = source->GetPin(0)->AllocatorInUse();
  ASSERT_EQ(allocator->Commit(), S_OK);
  ComPtr<IMediaSample> sample = MakeSample(0);
  const ULONG base = References(sample);
  // The stopped tee refuses the sample, while the running tee accepts it although no output is
  // connected. Neither call may keep a reference, which the last check shows.
  EXPECT_EQ(TeeInput()->Receive(sample), VFW_E_WRONG_STATE);
  ASSERT_EQ(tee->Run(0), S_OK);
  EXPECT_EQ(TeeInput()->Receive(sample), S_OK);
  EXPECT_EQ(References(sample), base);
}

TEST_F(TeeTest, BothConsumersGetTheSameSampleObject) {
  ConnectAll();
  StartByHand();
  fast->Hold(true);
  slow->Hold(true);
  ComPtr<IMediaSample> sample = MakeSample(0);
  const ULONG base = References(sample);
  ASSERT_EQ(TeeInput()->Receive(sample), S_OK);
  // A sink records a sample before it blocks on it, so a size of 1 means that it is still inside
  // Receive and holds the sample.
  ASSERT_TRUE(Eventually([&] { return fast->Received().size() == 1 && slow->Received().size() == 1; }));
  // No copy: each output's delivery holds the one sample.
  EXPECT_EQ(References(sample), base + 2);
  fast->Hold(false);
  EXPECT_TRUE(Eventually([&] { return References(sample) == base + 1; }));
  slow->Hold(false);
  EXPECT_TRUE(Eventually([&] { return References(sample) == base; }));
}

TEST_F(TeeTest, ASlowConsumerDoesNotHoldBackAFastOne) {
  ConnectAll();
  StartByHand();
  slow->Hold(true);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Send(i * 1000), S_OK);
  ASSERT_TRUE(Eventually([&] { return fast->Received().size() == 20; }));
  // The slow output's worker may take its first sample after the fast one has had all twenty.
  EXPECT_TRUE(Eventually([&] { return slow->Received().size() == 1 && Output(2).QueuedSamples() == 19; }));
}

TEST_F(TeeTest, EndOfStreamFollowsTheQueuedSamplesOfEachConsumer) {
  ConnectAll();
  StartByHand();
  slow->Hold(true);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Send(i * 1000), S_OK);
  // The new segment is sent after the samples and has to stay behind them. The held sink therefore
  // sees neither the segment nor the end of stream until its five samples are through.
  ASSERT_EQ(PinOf(tee, u"Input")->NewSegment(0, 5000, 1.0), S_OK);
  ASSERT_EQ(PinOf(tee, u"Input")->EndOfStream(), S_OK);
  ASSERT_TRUE(Eventually([&] { return fast->Controls().endOfStreams == 1; }));
  EXPECT_EQ(fast->Received().size(), 5u);
  EXPECT_EQ(slow->Controls().endOfStreams, 0);
  EXPECT_EQ(slow->Controls().newSegments, 0);
  slow->Hold(false);
  ASSERT_TRUE(Eventually([&] { return slow->Controls().endOfStreams == 1; }));
  EXPECT_EQ(slow->Received().size(), 5u);
  EXPECT_EQ(slow->Controls().newSegments, 1);
  EXPECT_EQ(slow->Controls().segmentStop, 5000);
}

// The stop that follows a pause drops what is still queued: leaving Running hands it on first.
TEST_F(TeeTest, LeavingRunningDeliversTheQueuedSamples) {
  ConnectAll();
  StartByHand();
  slow->Hold(true);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Send(i * 1000), S_OK);
  std::atomic<bool> pausing = false;
  // 99 is a start value that cannot pass for an empty queue, should the thread never store its
  // result.
  std::atomic<size_t> queuedAfterPause = 99;
  // Pause waits until the queues are delivered, and that cannot happen while slow is held. It
  // needs its own thread so that this one can let the sink go. The queue is read right after Pause
  // returns, before anything else could empty it.
  std::thread pause([&] {
    pausing = true;
    EXPECT_EQ(tee->Pause(), S_OK);
    queuedAfterPause = Output(2).QueuedSamples();
  });
  while (!pausing) std::this_thread::yield();
  // The flag only says that the thread is about to call Pause. Whichever comes first, the pause or
  // the release, the five samples must arrive.
  slow->Hold(false);
  pause.join();
  EXPECT_EQ(queuedAfterPause, 0u);
  EXPECT_EQ(slow->Received().size(), 5u);
  EXPECT_EQ(fast->Received().size(), 5u);
}

// An encoder drains when the graph leaves Running, after the tee has paused: what it hands on
// then reaches each consumer before the call returns, behind what was queued; the stop that
// follows would drop it from the queue.
TEST_F(TeeTest, PausedASampleReachesTheConsumersBeforeReceiveReturns) {
  ConnectAll();
  StartByHand();
  slow->Hold(true);
  ASSERT_EQ(Send(0), S_OK);
  std::thread pause([&] { EXPECT_EQ(tee->Pause(), S_OK); });
  slow->Hold(false);
  pause.join();
  // These are sent while the tee is paused. Stop follows at once and there is no polling
  // afterwards, so the test passes only if each Receive returned after both sinks had the sample.
  for (REFERENCE_TIME start : {1000, 2000}) ASSERT_EQ(Send(start), S_OK);
  ASSERT_EQ(tee->Stop(), S_OK);
  for (RecordingSink* sink : {fast.get(), slow.get()}) {
    const std::vector<ReceivedSample> received = sink->Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].start, 0);
    EXPECT_EQ(received[2].start, 2000);
  }
}

TEST_F(TeeTest, AFlushEmptiesTheQueues) {
  ConnectAll();
  StartByHand();
  slow->Hold(true);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Send(i * 1000), S_OK);
  // Waits until the worker has taken sample 0 out of the queue. The flush then finds samples 1000
  // to 4000 still queued, and the result does not depend on timing.
  ASSERT_TRUE(Eventually([&] { return slow->Received().size() == 1; }));
  ASSERT_EQ(PinOf(tee, u"Input")->BeginFlush(), S_OK);
  EXPECT_EQ(Output(2).QueuedSamples(), 0u);
  // Samples during a flush are not queued.
  ASSERT_EQ(Send(9000), S_OK);
  EXPECT_EQ(Output(2).QueuedSamples(), 0u);
  ASSERT_EQ(PinOf(tee, u"Input")->EndFlush(), S_OK);
  ASSERT_EQ(Send(10000), S_OK);
  slow->Hold(false);
  ASSERT_TRUE(Eventually([&] { return slow->Received().size() == 2; }));
  // Entry 0 is the sample taken before the flush. 10000 comes next, so 1000 to 4000 were discarded
  // and 9000 was accepted but never queued.
  EXPECT_EQ(slow->Received()[1].start, 10000);
  EXPECT_EQ(slow->Controls().beginFlushes, 1);
  EXPECT_EQ(slow->Controls().endFlushes, 1);
}

TEST_F(TeeTest, AFullQueueDropsItsOldestSamples) {
  ConnectAll();
  StartByHand();
  slow->Hold(true);
  ASSERT_EQ(Send(0), S_OK);
  // With sample 0 in the sink's hands the queue starts out empty, which makes the number of drops
  // below exact.
  ASSERT_TRUE(Eventually([&] { return slow->Received().size() == 1; }));
  const int sent = static_cast<int>(PinOutputInfTee::kMaxQueuedSamples) + 10;
  for (int i = 1; i <= sent; ++i) ASSERT_EQ(Send(i * 1000), S_OK);
  EXPECT_EQ(Output(2).QueuedSamples(), PinOutputInfTee::kMaxQueuedSamples);
  EXPECT_EQ(Output(2).DroppedSamples(), 10);
  slow->Hold(false);
  ASSERT_TRUE(Eventually([&] { return slow->Received().size() == PinOutputInfTee::kMaxQueuedSamples + 1; }));
  // Ten samples too many push out 1000 to 10000, so the first survivor starts at 11000. The newest
  // sample is still the last one to arrive, and the total is the full queue plus the one held at
  // the start.
  EXPECT_EQ(slow->Received()[1].start, 11 * 1000);
  EXPECT_EQ(slow->Received().back().start, sent * 1000);
}

TEST_F(TeeTest, RefusedSamplesAreReleasedAtOnce) {
  ConnectAll();
  StartByHand();
  fast->SetReplies({}, VFW_E_WRONG_STATE);
  ComPtr<IMediaSample> sample = MakeSample(0);
  const ULONG base = References(sample);
  // The sender still gets S_OK: a consumer's refusal is met on the output's worker and does not
  // travel upstream.
  ASSERT_EQ(TeeInput()->Receive(sample), S_OK);
  EXPECT_TRUE(Eventually([&] { return References(sample) == base; }));
}

// Another picture size on an output: the graph reconnects the upstream pin with it, and the
// outputs keep their connections.
TEST_F(TeeTest, AnOutputTypeReconnectsTheUpstreamPin) {
  ConnectAll();
  ASSERT_EQ(graph.graph->Disconnect(PinOf(slow, u"Input")), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.graph->Disconnect(PinOf(tee, u"Output2"))));
  ASSERT_EQ(graph.graph->Disconnect(PinOf(fast, u"Input")), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.graph->Disconnect(PinOf(tee, u"Output1"))));
  // Both outputs are free again but still exist, so this is 4. The new connection below adds one
  // more.
  const int pins = tee->GetPinCount();
  const ryxcommon::DS::MediaType other(MEDIASUBTYPE_RGB32, 64, 32, 400000);
  ASSERT_EQ(graph.ConnectPins(tee, u"Output1", fast, u"Input", &other), S_OK);
  EXPECT_TRUE(PeerOf(PinOf(tee, u"Output1")));
  ryxcommon::DS::MediaType input;
  // The input was connected with 32 x 16 pictures. Finding 64 x 32 here proves that the upstream
  // connection was really made anew.
  ASSERT_EQ(PinOf(tee, u"Input")->ConnectionMediaType(&input), S_OK);
  EXPECT_TRUE(input == other);
  EXPECT_EQ(tee->GetPinCount(), pins + 1);
}

// On a graph that cannot reconnect, the connection the receiving pin accepted is taken down.
TEST(TeeOnTestGraph, AFailedReconnectionIsUndone) {
  LONG alive = 0;
  {
    TestGraph graph;
    ComPtr<TestSource> source = TestSource::Create(&alive, {SmallVideo()});
    ComPtr<FilterInfTee> tee = CreateTestFilter<FilterInfTee>(&alive);
    ComPtr<RecordingSink> sink = RecordingSink::Create(&alive);
    graph.AddFilter(source.get(), u"Source");
    graph.AddFilter(tee.get(), u"Tee");
    graph.AddFilter(sink.get(), u"Sink");
    ASSERT_EQ(graph.ConnectPins(source, u"Output", tee, u"Input"), S_OK);
    const ryxcommon::DS::MediaType other(MEDIASUBTYPE_RGB32, 64, 32, 400000);
    EXPECT_EQ(graph.ConnectPins(tee, u"Output1", sink, u"Input", &other), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_FALSE(PeerOf(PinOf(sink, u"Input")));
    EXPECT_FALSE(PeerOf(PinOf(tee, u"Output1")));
    // A further output appears only after a successful connection, so the failed attempt must not
    // have added one. The last call shows that both pins can still be connected with the original
    // type.
    EXPECT_FALSE(PinOf(tee, u"Output2"));
    EXPECT_EQ(graph.ConnectPins(tee, u"Output1", sink, u"Input"), S_OK);
  }
  EXPECT_EQ(alive, 0);
}

TEST_F(TeeTest, TheLastReleaseDeletesPinsAndFilter) {
  ConnectAll();
  ComPtr<IPin> output = PinOf(tee, u"Output3");
  allocator.Reset();  // the tee input's own allocator
  graph.graph->RemoveFilter(tee);
  tee.Reset();
  // A pin keeps its filter alive.
  EXPECT_EQ(alive, 4);
  output.Reset();
  EXPECT_EQ(alive, 3);
}

// A pushing source through the tee into a fast and a slow sink, started and stopped again and again.
TEST_F(TeeTest, LiveSourceSlowSinkRepeatedStartStop) {
  ConnectAll();
  slow->SetDelay(2);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t before = slow->Received().size();
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return slow->Received().size() >= before + 3; }));
    // Odd rounds stop by way of Pause and even rounds stop straight from Running, so both routes
    // must leave empty queues.
    if (round % 2) {
      ASSERT_EQ(graph.Pause(), S_OK);
    }
    ASSERT_EQ(graph.Stop(), S_OK);
    EXPECT_EQ(Output(1).QueuedSamples() + Output(2).QueuedSamples(), 0u);
  }
  const std::vector<ReceivedSample> received = fast->Received();
  // Gaps are allowed, since a stop may drop samples. Repeated or reordered ones are not, and that
  // holds across the restarts too.
  for (size_t i = 1; i < received.size(); ++i) ASSERT_GT(received[i].start, received[i - 1].start);
}

}  // namespace
}  // namespace lvtest
