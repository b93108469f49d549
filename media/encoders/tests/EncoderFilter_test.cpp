// The encoder filter pattern on a small echoing filter: lifetime through the output pins'
// references, pin names and order, the connection order, the preview pin's property set and its
// one-sample delivery slot, seeking through to the source, and samples in a running graph.
#include <gtest/gtest.h>

#include <cstring>

#include "media/encoders/testsupport/EchoEncoderFilter.h"
#include "media/framework/testsupport/CreateTestFilter.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "media/framework/testsupport/TestSource.h"
#include "platform/com/TaskMemory.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

// In units of 100 ns, so 400000 is 40 ms, or 25 frames a second.
constexpr REFERENCE_TIME kFrame = 400000;

// The limit is the number of frames to send: with 12, each output sink ends up with 12 samples.
SourceSettings Video(LONG limit = -1, DWORD intervalMs = 0) {
  return {MediaType(MEDIASUBTYPE_YV12, 64, 48, kFrame), 0, kFrame, limit, intervalMs};
}

// Lists the ids in enumeration order, which the tests compare exactly. The caller owns both the id
// string and the pin reference, so each is freed inside the loop; a pin reference left over would
// upset the reference counts checked below.
std::vector<std::u16string> PinIds(IBaseFilter* filter) {
  std::vector<std::u16string> ids;
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins.p());
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    LPWSTR id = nullptr;
    pin->QueryId(&id);
    ids.emplace_back(id);
    CoTaskMemFree(id);
    pin->Release();
  }
  return ids;
}

// Pins of unconnected filters, joined directly (no graph).
class EncoderPatternTest : public ::testing::Test {
 public:
  EncoderPatternTest() {
    filter = CreateTestFilter<EchoEncoderFilter>(&filterObjects);
    // A null first argument creates the source and sinks without an object counter; only the
    // filter under test is counted.
    source = TestSource::Create(nullptr, Video());
    for (auto& sink : sinks) sink = RecordingSink::Create(nullptr);
  }
  ~EncoderPatternTest() override {
    // Connected pins hold each other's filters: take every connection down.
    if (filter) filter->Stop();
    for (IBaseFilter* each : {static_cast<IBaseFilter*>(filter.get()), static_cast<IBaseFilter*>(source.get())}) {
      // The lifetime test detaches the filter, so the pointer can be null by the time this runs.
      if (!each) continue;
      ComPtr<IEnumPins> pins;
      each->EnumPins(&pins.p());
      IPin* pin = nullptr;
      while (pins->Next(1, &pin, nullptr) == S_OK) {
        ComPtr<IPin> peer;
        if (pin->ConnectedTo(&peer.p()) == S_OK) {
          // Disconnect clears only the pin it is called on, so both ends need the call. Walking
          // the filter and the source is enough, as every sink is the peer of one of the filter's
          // pins.
          peer->Disconnect();
          pin->Disconnect();
        }
        pin->Release();
      }
    }
  }
  HRESULT ConnectInput() { return Pin(source.get(), u"Output")->Connect(Pin(filter.get(), u"Input"), nullptr); }
  HRESULT ConnectTo(LPCWSTR id, int sink) { return Pin(filter.get(), id)->Connect(Pin(sinks[sink].get(), u"Input"), nullptr); }
  void DisconnectOutput(LPCWSTR id) {
    // The peer's reference is held here so that it stays valid while both ends are disconnected. A
    // failed ASSERT leaves only this function, not the test that called it.
    ComPtr<IPin> pin = Pin(filter.get(), id), peer;
    ASSERT_EQ(pin->ConnectedTo(&peer.p()), S_OK);
    peer->Disconnect();
    pin->Disconnect();
  }

  // Declared before the filter and so destroyed after it: the filter still counts itself down
  // through this address when it goes.
  LONG filterObjects = 0;
  ComPtr<EchoEncoderFilter> filter;
  ComPtr<TestSource> source;
  ComPtr<RecordingSink> sinks[3];
};

TEST_F(EncoderPatternTest, EachOutputConnectionAddsTheNextSparePin) {
  EXPECT_EQ(PinIds(filter.get()), (std::vector<std::u16string>{u"Input", u"Preview", u"Output1"}));
  ASSERT_EQ(ConnectInput(), S_OK);
  ASSERT_EQ(ConnectTo(u"Output1", 0), S_OK);
  // Starting from three pins, connecting Output1 adds Output2 and makes four; connecting Output2
  // then adds Output3. One unconnected output is thus left over for the next peer.
  EXPECT_EQ(filter->GetPinCount(), 4);
  EXPECT_EQ(PinIds(filter.get()), (std::vector<std::u16string>{u"Input", u"Preview", u"Output1", u"Output2"}));
  ASSERT_EQ(ConnectTo(u"Output2", 1), S_OK);
  EXPECT_EQ(PinIds(filter.get()).back(), u"Output3");

  ComPtr<IPin> found;
  // Pin ids are compared with case, and a failed search leaves the result pointer null.
  EXPECT_EQ(filter->FindPin(u"output1", &found.p()), VFW_E_NOT_FOUND);
  EXPECT_EQ(found.get(), nullptr);
  EXPECT_EQ(filter->FindPin(u"Output1", &found.p()), S_OK);
}

TEST_F(EncoderPatternTest, TheOutputPinsReferencesAloneDoNotKeepTheFilter) {
  ASSERT_EQ(ConnectInput(), S_OK);
  ASSERT_EQ(ConnectTo(u"Output1", 0), S_OK);
  ASSERT_EQ(ConnectTo(u"Output2", 1), S_OK);
  // Three output pins; the peers let go of theirs, so only ours and the pins' own are left.
  DisconnectOutput(u"Output1");
  DisconnectOutput(u"Output2");
  ComPtr<IPin> input = Pin(filter.get(), u"Input"), upstream;
  ASSERT_EQ(input->ConnectedTo(&upstream.p()), S_OK);
  upstream->Disconnect();
  input->Disconnect();
  // These pointers must go before the count is taken, so that only the references listed below
  // remain.
  upstream.Reset();
  input.Reset();
  // Input, Preview and three outputs: disconnecting an output does not remove the pin that its
  // connection had added.
  ASSERT_EQ(filter->GetPinCount(), 5);

  // Detach hands the reference over without releasing it, so the fixture's destructor does not
  // release the filter a second time.
  EchoEncoderFilter* raw = filter.Detach();
  raw->AddRef();
  EXPECT_EQ(raw->Release(), 4u);  // ours twice minus one, plus the three pins
  EXPECT_EQ(filterObjects, 1);
  // Gives up the last outside reference. Only the three held by the filter's own output pins would
  // be left, and the filter must take that as the end: it reports 0 and is destroyed.
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(filterObjects, 0);
}

TEST_F(EncoderPatternTest, PinsConnectInTheirOrder) {
  // Before the input is connected there is no type to pass on, so the preview and the outputs both
  // refuse.
  EXPECT_EQ(ConnectTo(u"Preview", 2), E_UNEXPECTED);
  EXPECT_EQ(ConnectTo(u"Output1", 0), E_UNEXPECTED);
  ASSERT_EQ(ConnectInput(), S_OK);
  ASSERT_EQ(ConnectTo(u"Preview", 2), S_OK);
  EXPECT_EQ(ConnectTo(u"Preview", 1), VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(filter->Run(0), S_OK);
  // Connections change only while the filter is stopped; the same call succeeds after Stop below.
  EXPECT_EQ(ConnectTo(u"Output1", 0), VFW_E_NOT_STOPPED);
  EXPECT_EQ(Pin(filter.get(), u"Preview")->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(Pin(filter.get(), u"Input")->Disconnect(), VFW_E_NOT_STOPPED);
  ASSERT_EQ(filter->Stop(), S_OK);
  ASSERT_EQ(ConnectTo(u"Output1", 0), S_OK);

  // Taking the input down takes every output and the preview with it.
  ComPtr<IPin> input = Pin(filter.get(), u"Input"), upstream;
  ASSERT_EQ(input->ConnectedTo(&upstream.p()), S_OK);
  // The source's end is disconnected by hand, as the input's Disconnect takes down only the
  // filter's side. The second call on the input finds no connection and gives S_FALSE.
  upstream->Disconnect();
  EXPECT_EQ(input->Disconnect(), S_OK);
  for (LPCWSTR id : {u"Output1", u"Preview"}) {
    ComPtr<IPin> peer;
    EXPECT_EQ(Pin(filter.get(), id)->ConnectedTo(&peer.p()), VFW_E_NOT_CONNECTED);
  }
  EXPECT_EQ(input->Disconnect(), S_FALSE);
}

TEST_F(EncoderPatternTest, OutputTypesMustMatchTheInput) {
  ASSERT_EQ(ConnectInput(), S_OK);
  ComPtr<IPin> output = Pin(filter.get(), u"Output1");
  // The input is connected at 64 x 48, so a type of another size is refused, and so is one with no
  // size at all.
  const MediaType same(MEDIASUBTYPE_YV12, 64, 48, kFrame), larger(MEDIASUBTYPE_YV12, 128, 96, kFrame),
      empty(MEDIASUBTYPE_YV12, 0, 0, kFrame);
  EXPECT_EQ(output->QueryAccept(&same), S_OK);
  EXPECT_EQ(output->QueryAccept(&larger), S_FALSE);
  EXPECT_EQ(output->QueryAccept(&empty), S_FALSE);
  EXPECT_EQ(output->Connect(Pin(sinks[0].get(), u"Input"), &larger), VFW_E_TYPE_NOT_ACCEPTED);
  // A refused connection adds no spare pin, so the count stays at the three initial pins.
  EXPECT_EQ(filter->GetPinCount(), 3);
  EXPECT_EQ(output->Connect(Pin(sinks[0].get(), u"Input"), &same), S_OK);
}

TEST_F(EncoderPatternTest, QueryInternalConnectionsWritesAtMostTheGivenCount) {
  ASSERT_EQ(ConnectInput(), S_OK);
  ASSERT_EQ(ConnectTo(u"Output1", 0), S_OK);
  ASSERT_EQ(ConnectTo(u"Output2", 1), S_OK);
  ComPtr<IPin> input = Pin(filter.get(), u"Input");
  IPin* pins[3] = {nullptr, nullptr, nullptr};
  // The count is both the room in the array and the number written. There are three outputs here,
  // the unconnected spare among them, so room for 1 gives one pin and leaves the second slot null.
  ULONG count = 1;
  ASSERT_EQ(input->QueryInternalConnections(pins, &count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(pins[0], Pin(filter.get(), u"Output1").get());
  EXPECT_EQ(pins[1], nullptr);
  // Returned pins come with a reference, which has to be released before the next call overwrites
  // the slot.
  pins[0]->Release();
  count = 3;
  ASSERT_EQ(input->QueryInternalConnections(pins, &count), S_OK);
  EXPECT_EQ(count, 3u);
  for (IPin* pin : pins) pin->Release();
  // No room at all gives S_FALSE, because there are pins to report. A null array is an error even
  // with a count, and the count is then set to 0.
  count = 0;
  EXPECT_EQ(input->QueryInternalConnections(pins, &count), S_FALSE);
  count = 2;
  EXPECT_EQ(input->QueryInternalConnections(nullptr, &count), E_POINTER);
  EXPECT_EQ(count, 0u);

  // An output or the preview names the input.
  count = 4;
  ASSERT_EQ(Pin(filter.get(), u"Preview")->QueryInternalConnections(pins, &count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(pins[0], input.get());
  pins[0]->Release();
}

TEST_F(EncoderPatternTest, ThePreviewPinIsInThePreviewCategory) {
  ComPtr<IKsPropertySet> properties;
  ASSERT_EQ(Pin(filter.get(), u"Preview")->QueryInterface(IID_IKsPropertySet, properties.ppv()), S_OK);
  struct Case {
    GUID set;
    DWORD id;
    DWORD length;
    bool withData;
    bool withReturned;
    HRESULT expected;
    DWORD returned;
  };
  const GUID other = GuidFromText("{00000000-1111-2222-3333-444444444444}");
  // The category is a GUID of 16 bytes, so a length of 15 is refused. Null data with length 0 asks
  // for the size and gets 16, while null data with length 4 is a pointer error. The set and the id
  // each have their own error code.
  const Case cases[] = {
      {AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, 16, true, true, S_OK, 16},
      {AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, 15, true, true, E_INVALIDARG, 0},
      {AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, 16, true, false, E_POINTER, 0},
      {AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, 0, false, true, S_OK, 16},
      {AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, 4, false, true, E_POINTER, 0},
      {other, AMPROPERTY_PIN_CATEGORY, 16, true, true, E_PROP_SET_UNSUPPORTED, 0},
      {AMPROPSETID_Pin, 1, 16, true, true, E_PROP_ID_UNSUPPORTED, 0},
  };
  for (const Case& c : cases) {
    GUID category = GUID_NULL;
    // Starting from 99 shows that a failing call really writes 0 to the returned size, and does
    // not just leave it alone.
    DWORD returned = 99;
    const HRESULT hr = properties->Get(c.set, c.id, nullptr, 0, c.withData ? &category : nullptr, c.length,
                                       c.withReturned ? &returned : nullptr);
    EXPECT_EQ(hr, c.expected) << c.length << " " << c.id;
    if (c.withReturned) {
      EXPECT_EQ(returned, c.returned) << c.length;
    }
    if (c.withData && hr == S_OK) {
      EXPECT_EQ(category, PIN_CATEGORY_PREVIEW);
    }
  }
  // Starts non-zero for the same reason: an unknown id must clear it.
  DWORD support = 7;
  EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
  EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
  EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, 1, &support), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(support, 0u);
  EXPECT_EQ(properties->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0), E_NOTIMPL);
}

TEST_F(EncoderPatternTest, SeekingGoesToTheInputsUpstreamPin) {
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(Pin(filter.get(), u"Output1")->QueryInterface(IID_IMediaSeeking, seeking.ppv()), S_OK);
  LONGLONG position = -1;
  EXPECT_EQ(seeking->GetCurrentPosition(&position), VFW_E_WRONG_STATE);
  ASSERT_EQ(ConnectInput(), S_OK);
  // The interface was fetched before the input had a connection and works now without being
  // fetched again, so the upstream pin is looked up when a call is made.
  EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
  EXPECT_EQ(position, 0);
  ComPtr<IMediaSeeking> previewSeeking;
  ASSERT_EQ(Pin(filter.get(), u"Preview")->QueryInterface(IID_IMediaSeeking, previewSeeking.ppv()), S_OK);
  EXPECT_EQ(previewSeeking->GetCurrentPosition(&position), S_OK);
}

TEST_F(EncoderPatternTest, StreamControlsNeedTheFirstOutputAndReachEveryPeer) {
  ComPtr<IPin> input = Pin(filter.get(), u"Input");
  ASSERT_EQ(ConnectInput(), S_OK);
  // Connecting the input is not enough: with no first output there is nobody to pass the end of
  // stream to.
  EXPECT_EQ(input->EndOfStream(), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(ConnectTo(u"Output1", 0), S_OK);
  ASSERT_EQ(ConnectTo(u"Output2", 1), S_OK);
  ASSERT_EQ(ConnectTo(u"Preview", 2), S_OK);
  EXPECT_EQ(input->EndOfStream(), S_OK);
  EXPECT_EQ(input->NewSegment(10, 20, 1.0), S_OK);
  EXPECT_EQ(input->BeginFlush(), S_OK);
  EXPECT_EQ(input->EndFlush(), S_OK);
  // Each sink must see every control exactly once, whether it hangs on an output or on the
  // preview. The failed end of stream above reached none of them.
  for (auto& sink : sinks) {
    const StreamControls controls = sink->Controls();
    EXPECT_EQ(controls.endOfStreams, 1);
    EXPECT_EQ(controls.newSegments, 1);
    EXPECT_EQ(controls.segmentStop, 20);
    EXPECT_EQ(controls.beginFlushes, 1);
    EXPECT_EQ(controls.endFlushes, 1);
  }
  // Stream controls travel downstream, so an output pin refuses them.
  EXPECT_EQ(Pin(filter.get(), u"Output1")->EndOfStream(), E_UNEXPECTED);
}

TEST_F(EncoderPatternTest, TheInputAsksForAPrefixByteAndAnOutputForTwoBuffers) {
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(Pin(filter.get(), u"Input")->QueryInterface(IID_IMemInputPin, input.ppv()), S_OK);
  ALLOCATOR_PROPERTIES wanted{};
  ASSERT_EQ(input->GetAllocatorRequirements(&wanted), S_OK);
  EXPECT_EQ(wanted.cBuffers, -1);
  EXPECT_EQ(wanted.cbPrefix, 1);
  EXPECT_EQ(input->ReceiveCanBlock(), S_OK);

  ASSERT_EQ(ConnectInput(), S_OK);
  ASSERT_EQ(ConnectTo(u"Output1", 0), S_OK);
  ASSERT_EQ(ConnectTo(u"Preview", 1), S_OK);
  // Sink 0 is on Output1, which asks for two buffers, and sink 1 on the preview, which asks for
  // three. The checks are lower bounds, as an allocator may give more.
  for (auto [sink, buffers] : {std::pair{0, 2}, std::pair{1, 3}}) {
    ComPtr<IMemInputPin> peer;
    ASSERT_EQ(Pin(sinks[sink].get(), u"Input")->QueryInterface(IID_IMemInputPin, peer.ppv()), S_OK);
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(peer->GetAllocator(&allocator.p()), S_OK);
    ALLOCATOR_PROPERTIES actual{};
    allocator->GetProperties(&actual);
    EXPECT_GE(actual.cBuffers, buffers) << sink;
    // A YV12 frame takes 12 bits a pixel: 64 * 48 * 3 / 2 = 4608 bytes.
    EXPECT_GE(actual.cbBuffer, 64 * 48 * 3 / 2) << sink;
  }
}

// In the graph manager's graph, running.
class EncoderPatternGraphTest : public DShowTest {
 public:
  // The order matters: filters join the graph before they are connected, the input comes before
  // any output, and Output2 exists only once Output1 is connected. Sink 2 is the one on the
  // preview.
  void Build(const SourceSettings& settings) {
    filter = CreateTestFilter<EchoEncoderFilter>(nullptr);
    source = TestSource::Create(nullptr, settings);
    Add(ComPtr<IBaseFilter>(source.get()), u"Source");
    Add(ComPtr<IBaseFilter>(filter.get()), u"Echo");
    ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(filter.get(), u"Input"), nullptr), S_OK);
    for (int i = 0; i < 3; ++i) {
      sinks[i] = RecordingSink::Create(nullptr);
      Add(ComPtr<IBaseFilter>(sinks[i].get()), i == 2 ? u"Preview Sink" : (i == 0 ? u"Sink1" : u"Sink2"));
    }
    ASSERT_EQ(graph->ConnectDirect(Pin(filter.get(), u"Output1"), Pin(sinks[0].get(), u"Input"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(filter.get(), u"Output2"), Pin(sinks[1].get(), u"Input"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(filter.get(), u"Preview"), Pin(sinks[2].get(), u"Input"), nullptr), S_OK);
  }
  void TearDown() override {
    filter.Reset();
    source.Reset();
    for (auto& sink : sinks) sink.Reset();
  }

  ComPtr<EchoEncoderFilter> filter;
  ComPtr<TestSource> source;
  ComPtr<RecordingSink> sinks[3];
};

TEST_F(EncoderPatternGraphTest, EveryOutputCarriesEveryInputFrame) {
  Build(Video(12));
  ASSERT_EQ(control->Run(), S_OK);
  // Waits for the end of stream to come through and not for a fixed time, so the test does not
  // depend on the machine's speed.
  ASSERT_TRUE(Within([&] { return sinks[0]->Controls().endOfStreams == 1 && sinks[1]->Controls().endOfStreams == 1; }));
  ASSERT_TRUE(Within([&] { return sinks[2]->Controls().endOfStreams == 1; }));
  // The preview thread delivers on its own, after the end of stream may have passed.
  EXPECT_TRUE(Within([&] { return LONG(sinks[2]->Received().size()) == filter->PreviewsMade(); }));
  control->Stop();
  for (int i = 0; i < 2; ++i) {
    const std::vector<ReceivedSample> received = sinks[i]->Received();
    ASSERT_EQ(received.size(), 12u) << i;
    for (std::size_t n = 0; n < received.size(); ++n) {
      // The frame number is in the first byte, so a lost, repeated or swapped frame shows at once.
      // Frame 11, the last, runs from 4400000 to 4800000.
      EXPECT_EQ(received[n].firstByte, BYTE(n)) << i;
      EXPECT_EQ(received[n].start, REFERENCE_TIME(n) * kFrame) << i;
      EXPECT_EQ(received[n].stop, REFERENCE_TIME(n + 1) * kFrame) << i;
      EXPECT_EQ(received[n].length, 64 * 48 * 3 / 2) << i;
    }
  }
  // The preview may miss frames when its slot is taken, so only one sample is certain.
  EXPECT_GE(sinks[2]->Received().size(), 1u);
}

TEST_F(EncoderPatternGraphTest, ASlowPreviewRendererGetsOnlyTheOneWaitingSample) {
  Build(Video(10, 5));
  // Set before Run, so that the first preview sample is already held and the slot behind it fills
  // up.
  sinks[2]->Hold(true);
  ASSERT_EQ(control->Run(), S_OK);
  // The outputs get each frame before the preview is served.
  ASSERT_TRUE(Within([&] { return filter->PreviewsMade() + filter->PreviewsSkipped() == 10; }));
  // One sample is held by the renderer, one waits in the slot; none was made for the others.
  EXPECT_EQ(sinks[2]->Received().size(), 1u);
  EXPECT_EQ(filter->PreviewsMade(), 2);
  // Ten frames less the held one and the waiting one. Each frame counts as either made or skipped,
  // which is why the wait above can add the two.
  EXPECT_EQ(filter->PreviewsSkipped(), 8);
  sinks[2]->Hold(false);
  EXPECT_TRUE(Within([&] { return sinks[2]->Received().size() == 2; }));
  const std::vector<ReceivedSample> preview = sinks[2]->Received();
  // The first frame always finds the slot free, so it is the first one previewed.
  EXPECT_EQ(preview[0].firstByte, 0);
  // The frame that found the slot free: the next one, unless the preview thread took the first
  // out of the slot only after that one had come (a loaded machine), then a later one.
  EXPECT_GT(preview[1].firstByte, 0);
  EXPECT_LT(preview[1].firstByte, 10);
  control->Stop();
}

TEST_F(EncoderPatternGraphTest, StartsAndStopsRepeatedlyWithThePreviewConnected) {
  Build(Video(-1, 1));
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(control->Run(), S_OK);
    // Read after Run in each round, so samples from earlier rounds cannot satisfy the wait, which
    // asks for at least two more.
    const std::size_t before = sinks[0]->Received().size();
    ASSERT_TRUE(Within([&] { return sinks[0]->Received().size() > before + 1; })) << round;
    ASSERT_EQ(control->Stop(), S_OK);
  }
  // Twenty rounds with at least one preview each on average; a preview thread that failed to start
  // again after a Stop would fall short.
  EXPECT_GE(filter->PreviewsMade(), 20);
}

}  // namespace
}  // namespace lvtest
