// The capture source base, through the built-in devices: stream configuration, the pin category,
// live-source states and device loss.
#include <gtest/gtest.h>

#include <algorithm>

#include "media/capture/TestPatternSource.h"
#include "media/capture/TestToneSource.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/VideoInfo.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/dshow/SystemClock.h"
#include "platform/win32/Thread.h"

namespace {

using ryxcommon::DS::MediaType;

ComPtr<IPin> CapturePin(IBaseFilter* filter) {
  ComPtr<IPin> pin;
  filter->FindPin(u"Capture", &pin.p());
  return pin;
}

// The interface id is derived from T, so the pointer type and the id asked for cannot differ. The
// result is empty when the pin lacks the interface.
template <class T>
ComPtr<T> PinInterface(IBaseFilter* filter) {
  ComPtr<T> itf;
  CapturePin(filter)->QueryInterface(uuidof<T>(), itf.ppv());
  return itf;
}

// A camera that stops answering after three frames.
class FailingCamera final : public TestPatternSource {
 public:
  FailingCamera(IUnknown* outer, LONG* counter) : TestPatternSource(outer, counter, VideoDeviceProfile::Webcam()) {}
  // The worker calls the Capture override below, so it has to end here, while this part of the
  // object still exists; the base destructor would be too late.
  ~FailingCamera() override { EndWorker(); }

 protected:
  HRESULT Capture(IMediaSample* sample) override {
    // The count rises before the comparison: calls 1 to 3 deliver a picture, the fourth and later
    // ones fail.
    return ++frames_ > 3 ? E_FAIL : TestPatternSource::Capture(sample);
  }

 private:
  int frames_ = 0;
};

// Gives each test its own camera, microphone and sinks; the graph stays empty until
// BuildSourcesGraph makes one.
class CaptureSourceTest : public ::testing::Test {
 protected:
  CaptureSourceTest() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(RegisterSystemClasses(), S_OK);
    TestPatternSource::CreateInstance(nullptr, IID_IBaseFilter, camera.ppv(), VideoDeviceProfile::Webcam());
    TestToneSource::CreateInstance(nullptr, IID_IBaseFilter, microphone.ppv(), AudioDeviceProfile::SoundCard());
  }
  // Members are destroyed after this body, which would be after CoUninitialize, so the graph and
  // the sources are released by hand. The graph goes first because it holds references to the
  // filters in it.
  ~CaptureSourceTest() override {
    graph.Reset();
    camera.Reset();
    microphone.Reset();
    CoUninitialize();
  }

  // The camera and the microphone, each into a recording sink, the microphone asked for
  // half-second buffers. Added microphone first, the graph stops the camera first.
  void BuildSourcesGraph(IBaseFilter* videoSource, bool microphoneFirst) {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ppv()),
              S_OK);
    // The local audioSink hides the member of that name, hence this->audioSink here and below.
    const std::pair<IBaseFilter*, const char16_t*> video{videoSource, u"SOURCE"}, videoSink{sink.get(), u"Sink"},
        audio{microphone, u"AUDIO SOURCE"}, audioSink{this->audioSink.get(), u"Audio Sink"};
    for (const auto& [filter, name] : microphoneFirst ? std::vector{audio, audioSink, video, videoSink}
                                                      : std::vector{video, videoSink, audio, audioSink})
      graph->AddFilter(filter, name);
    // -1 leaves a value to the pin. The size is half a second of 44.1 kHz stereo at 16 bits:
    // 176400 / 2 = 88200 bytes. It has to be suggested before the pin connects; afterwards the
    // call is refused with VFW_E_ALREADY_CONNECTED.
    const ALLOCATOR_PROPERTIES half{-1, 44100 * 4 / 2, -1, -1};
    ASSERT_EQ(PinInterface<IAMBufferNegotiation>(microphone)->SuggestAllocatorProperties(&half), S_OK);
    ComPtr<IPin> input;
    sink->FindPin(u"Input", &input.p());
    ASSERT_EQ(graph->ConnectDirect(CapturePin(videoSource), input, nullptr), S_OK);
    this->audioSink->FindPin(u"Input", &input.p());
    ASSERT_EQ(graph->ConnectDirect(CapturePin(microphone), input, nullptr), S_OK);
  }

  ComPtr<IBaseFilter> camera, microphone;
  ComPtr<IGraphBuilder> graph;
  ComPtr<lvtest::RecordingSink> sink = lvtest::RecordingSink::Create(nullptr);
  ComPtr<lvtest::RecordingSink> audioSink = lvtest::RecordingSink::Create(nullptr);
};

TEST_F(CaptureSourceTest, CapabilitiesOfTheBuiltInDevices) {
  struct Case {
    IBaseFilter* filter;
    int count;
    int size;
  };
  // The last numbers are the sizes of the video and audio capability structures. The buffer below
  // holds 128 bytes, enough for either.
  for (const Case& c : {Case{camera.get(), 3 * 7, 128}, Case{microphone.get(), 7 * 2, 52}}) {
    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(c.filter);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(size, c.size);
    AM_MEDIA_TYPE* type = nullptr;
    BYTE caps[128];
    // One past the last index ends the list with S_FALSE, so a caller may loop until then; a
    // negative index is an error.
    EXPECT_EQ(config->GetStreamCaps(count, &type, caps), S_FALSE);
    EXPECT_EQ(config->GetStreamCaps(-1, &type, caps), E_INVALIDARG);
    ASSERT_EQ(config->GetStreamCaps(0, &type, caps), S_OK);
    ryxcommon::DS::DeleteMediaType(&type);
  }
  ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(camera);
  AM_MEDIA_TYPE* type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps{};
  // Pins the order of the camera's list: entry 4 has to be the one 640 wide at 30 frames per
  // second.
  ASSERT_EQ(config->GetStreamCaps(4, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
  EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
  EXPECT_EQ(caps.MaxOutputSize.cx, 640);
  EXPECT_EQ(caps.MinFrameInterval, 333333);
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(type), 640);
  ryxcommon::DS::DeleteMediaType(&type);
  // The default format.
  ASSERT_EQ(config->GetFormat(&type), S_OK);
  // No SetFormat came before, so this is the format the filter starts with.
  EXPECT_EQ(type->subtype, MEDIASUBTYPE_I420);
  EXPECT_EQ(ryxcommon::DS::GetAvgTimePerFrame(type), 333333);
  ryxcommon::DS::DeleteMediaType(&type);
}

TEST_F(CaptureSourceTest, PinReportsTheCaptureCategory) {
  ComPtr<IKsPropertySet> properties = PinInterface<IKsPropertySet>(camera);
  GUID category{};
  DWORD returned = 0;
  ASSERT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &returned),
            S_OK);
  EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
  // Get reports how many bytes it wrote, here one whole GUID.
  EXPECT_EQ(returned, sizeof(GUID));
  // The category can be read but not set.
  EXPECT_EQ(properties->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category),
            E_NOTIMPL);
}

TEST_F(CaptureSourceTest, FormatChangesOnlyWhileStopped) {
  ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(microphone);
  MediaType mono = ryxcommon::DS::PcmMediaType(1, 8000, 16);
  EXPECT_EQ(config->SetFormat(nullptr), E_POINTER);
  // The filter is paused directly, without a graph; the rule belongs to the filter's own state.
  ASSERT_EQ(microphone->Pause(), S_OK);
  FILTER_STATE state;
  // A live source has no data to show before it runs, so Pause leaves it unable to cue. The state
  // itself is still reported.
  EXPECT_EQ(microphone->GetState(0, &state), VFW_S_CANT_CUE);
  EXPECT_EQ(state, State_Paused);
  EXPECT_EQ(config->SetFormat(&mono), VFW_E_NOT_STOPPED);
  ASSERT_EQ(microphone->Stop(), S_OK);
  EXPECT_EQ(microphone->GetState(0, &state), S_OK);
  // The same type that was refused while paused is taken now, so the state was the reason and not
  // the format.
  EXPECT_EQ(config->SetFormat(&mono), S_OK);
  // The device does not offer 8-bit sound. The refusal must also leave the earlier format in
  // place, since the enumeration below expects mono first.
  MediaType eightBit = ryxcommon::DS::PcmMediaType(1, 8000, 8);
  EXPECT_EQ(config->SetFormat(&eightBit), VFW_E_INVALIDMEDIATYPE);

  // The pin offers the set format first.
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(CapturePin(microphone)->EnumMediaTypes(&types.p()), S_OK);
  AM_MEDIA_TYPE* first = nullptr;
  ASSERT_EQ(types->Next(1, &first, nullptr), S_OK);
  EXPECT_TRUE(MediaType(*static_cast<MediaType*>(first)) == mono);
  ryxcommon::DS::DeleteMediaType(&first);

  ComPtr<IAMBufferNegotiation> negotiation = PinInterface<IAMBufferNegotiation>(microphone);
  ALLOCATOR_PROPERTIES properties{};
  // The buffer properties are agreed when the pin connects; before that there are none to report.
  EXPECT_EQ(negotiation->GetAllocatorProperties(&properties), VFW_E_NO_ALLOCATOR);
}

TEST_F(CaptureSourceTest, ConnectedPinChangesFormatWhenItsPeerTakesIt) {
  // This graph and the sink below hide the fixture's members of the same names.
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ppv()), S_OK);
  ComPtr<lvtest::RecordingSink> sink = lvtest::RecordingSink::Create(nullptr);
  graph->AddFilter(microphone, u"AUDIO SOURCE");
  graph->AddFilter(sink.get(), u"Sink");
  ComPtr<IPin> input;
  sink->FindPin(u"Input", &input.p());
  ASSERT_EQ(graph->ConnectDirect(CapturePin(microphone), input, nullptr), S_OK);

  ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(microphone);
  MediaType mono = ryxcommon::DS::PcmMediaType(1, 22050, 16);
  ASSERT_EQ(config->SetFormat(&mono), S_OK);
  AM_MEDIA_TYPE connection{};
  // Read from the sink's pin, not the source's, to show that the peer's side of the connection
  // moved to the new format.
  ASSERT_EQ(input->ConnectionMediaType(&connection), S_OK);
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(connection);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->nChannels, 1);
  EXPECT_EQ(wave->nSamplesPerSec, 22050u);
  // Frees the format block alone, as the structure is a local; types handed out by pointer need
  // DeleteMediaType.
  ryxcommon::DS::FreeMediaType(&connection);
  graph->RemoveFilter(microphone);
}

// The camera fails after three frames while the microphone fills half-second buffers. The loss
// must be reported once the frames are out, and the audio must go on.
TEST_F(CaptureSourceTest, SuggestedBuffersAndDeviceLoss) {
  ComPtr<IBaseFilter> failing;
  ASSERT_EQ(ryxcommon::DS::CreateFilter<FailingCamera>(nullptr, nullptr, IID_IBaseFilter, failing.ppv()), S_OK);
  BuildSourcesGraph(failing, false);
  ComPtr<IAMBufferNegotiation> negotiation = PinInterface<IAMBufferNegotiation>(microphone);
  const ALLOCATOR_PROPERTIES half{-1, 44100 * 4 / 2, -1, -1};
  ALLOCATOR_PROPERTIES agreed{};
  ASSERT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
  EXPECT_EQ(agreed.cbBuffer, 44100 * 4 / 2);
  // Repeats the suggestion made while building the graph, now refused because the pin is
  // connected.
  EXPECT_EQ(negotiation->SuggestAllocatorProperties(&half), VFW_E_ALREADY_CONNECTED);

  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  graph->QueryInterface(IID_IMediaControl, control.ppv());
  graph->QueryInterface(IID_IMediaEvent, events.ppv());
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  LONG code = 0;
  LONG_PTR first = 0, second = 0;
  HRESULT hr = S_OK;
  // Passes over other events until the loss arrives and frees the parameters of each one received.
  // Without any event for 5 s GetEvent fails, which ends the loop and trips the assertion below.
  do {
    hr = events->GetEvent(&code, &first, &second, 5000);
    if (SUCCEEDED(hr)) events->FreeEventParams(code, first, second);
  } while (SUCCEEDED(hr) && code != EC_DEVICE_LOST);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(code, EC_DEVICE_LOST);
  // The second parameter tells the two meanings apart: 0 for a device that went away, 1 for one
  // that came back.
  EXPECT_EQ(second, 0);
  Sleep(600);  // one half-second audio buffer
  control->Stop();
  // The three frames before the failure all arrive, and the failing call adds none.
  EXPECT_EQ(sink->Received().size(), 3u);
  const std::vector<lvtest::ReceivedSample> blocks = audioSink->Received();
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.front().length, 44100 * 4 / 2);
  // Half a second in 100 ns units.
  EXPECT_EQ(blocks.front().stop, 5000000);
  graph->RemoveFilter(failing);
  graph->RemoveFilter(microphone);
}

// A downstream that asks for two-second buffers gets them, but the microphone still delivers its
// own 20 ms pieces: filling the buffer whole held the first audio back for two seconds.
TEST_F(CaptureSourceTest, LargerDownstreamBuffersDoNotDelayTheFirstAudio) {
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ppv()), S_OK);
  ComPtr<lvtest::RecordingSink> sink = lvtest::RecordingSink::Create(nullptr);
  // Four buffers of 384000 bytes, two seconds of 48 kHz stereo at 16 bits, aligned to 2 bytes
  // without a prefix.
  sink->SetRequirements({4, 48000 * 4 * 2, 2, 0});
  graph->AddFilter(microphone, u"AUDIO SOURCE");
  graph->AddFilter(sink.get(), u"Sink");
  ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(microphone);
  MediaType stereo = ryxcommon::DS::PcmMediaType(2, 48000, 16);
  ASSERT_EQ(config->SetFormat(&stereo), S_OK);
  ComPtr<IPin> input;
  sink->FindPin(u"Input", &input.p());
  ASSERT_EQ(graph->ConnectDirect(CapturePin(microphone), input, nullptr), S_OK);
  ALLOCATOR_PROPERTIES agreed{};
  ASSERT_EQ(PinInterface<IAMBufferNegotiation>(microphone)->GetAllocatorProperties(&agreed), S_OK);
  EXPECT_GE(agreed.cbBuffer, 48000 * 4 * 2);

  ComPtr<IMediaControl> control;
  graph->QueryInterface(IID_IMediaControl, control.ppv());
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // Polls instead of sleeping for a fixed time: it ends with the third block, or after about 20 s
  // on a stuck stream.
  for (int waited = 0; sink->Received().size() < 3 && waited < 20000; waited += 10) Sleep(10);
  control->Stop();
  const std::vector<lvtest::ReceivedSample> blocks = sink->Received();
  ASSERT_GE(blocks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // 20 ms are 960 sample frames of 4 bytes, 3840 bytes, so the first blocks stop at 200000,
    // 400000 and 600000.
    EXPECT_EQ(blocks[i].length, 48000 * 4 / 50) << i;
    EXPECT_EQ(blocks[i].stop, REFERENCE_TIME(i + 1) * 200000) << i;
  }
  graph->RemoveFilter(microphone);
}

// One stop time for both pins while half-second audio buffers fill: the microphone delivers its
// buffer cut at the stop time, the camera the frames that end by it (with bSendExtra one more),
// then both discard and say so, each with its cookie; a graph stop clears the stop time, so the
// next run flows again.
TEST_F(CaptureSourceTest, AStopTimeEndsEveryPinWithWhatItCapturedBeforeIt) {
  BuildSourcesGraph(camera, true);
  ComPtr<IMediaControl> control;
  ComPtr<IMediaFilter> media;
  ComPtr<IMediaEvent> events;
  graph->QueryInterface(IID_IMediaControl, control.ppv());
  graph->QueryInterface(IID_IMediaFilter, media.ppv());
  graph->QueryInterface(IID_IMediaEvent, events.ppv());
  const ComPtr<IAMStreamControl> video = PinInterface<IAMStreamControl>(camera);
  const ComPtr<IAMStreamControl> audio = PinInterface<IAMStreamControl>(microphone);
  ASSERT_TRUE(video && audio);
  // Only the stop side of the interface is implemented.
  EXPECT_EQ(audio->StartAt(nullptr, 0), E_NOTIMPL);

  // Both rounds use the same graph. The second therefore also proves that the graph stop cleared
  // the first round's stop time, which the flags check below would catch.
  for (const BOOL extra : {FALSE, TRUE}) {
    SCOPED_TRACE(extra ? "one extra frame" : "no extra frame");
    AM_STREAM_INFO info{};
    ASSERT_EQ(audio->GetInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0u) << "no stop time before one is set";
    // The sinks keep samples across runs; these counts let each round drop the earlier ones before
    // it checks its own.
    const size_t blocksBefore = audioSink->Received().size(), framesBefore = sink->Received().size();
    // The graph's clock is the system clock, chosen at Run.
    REFERENCE_TIME before = SystemClock::Now(), after = 0, stop = 0;
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(media->GetSyncSource(&clock.p()), S_OK);
    // The run began between before and after. The exact moment is unknown, so the stop time's
    // place in the stream gets two bounds: latest counted from before, earliest from after.
    clock->GetTime(&after);
    Sleep(300);
    clock->GetTime(&stop);
    // The cookies 7 and 9 tell the pins apart in the events that follow.
    ASSERT_EQ(video->StopAt(&stop, extra, 7), S_OK);
    ASSERT_EQ(audio->StopAt(&stop, FALSE, 9), S_OK);
    std::vector<LONG_PTR> cookies;
    // Waits up to 100 times 100 ms for both pins; other events are freed and ignored.
    for (int i = 0; i < 100 && cookies.size() < 2; ++i) {
      LONG code = 0;
      LONG_PTR first = 0, second = 0;
      if (events->GetEvent(&code, &first, &second, 100) != S_OK) continue;
      if (code == EC_STREAM_CONTROL_STOPPED) cookies.push_back(second);
      events->FreeEventParams(code, first, second);
    }
    // The pins finish in no fixed order, so the cookies are sorted before comparing.
    std::sort(cookies.begin(), cookies.end());
    EXPECT_EQ(cookies, (std::vector<LONG_PTR>{7, 9}));
    for (IAMStreamControl* pin : {video.get(), audio.get()}) {
      ASSERT_EQ(pin->GetInfo(&info), S_OK);
      // The extra-frame flag is masked out because it varies with the pin and the round.
      EXPECT_EQ(info.dwFlags & ~AM_STREAM_INFO_STOP_SEND_EXTRA, AM_STREAM_INFO_STOP_DEFINED | AM_STREAM_INFO_DISCARDING);
      EXPECT_EQ(info.tStop, stop);
    }
    std::vector<lvtest::ReceivedSample> blocks = audioSink->Received(), frames = sink->Received();
    // About three frame times, enough for a frame sent after the stop to show up.
    Sleep(100);
    EXPECT_EQ(audioSink->Received().size(), blocks.size()) << "nothing after the stop time";
    EXPECT_EQ(sink->Received().size(), frames.size()) << "nothing after the stop time";
    control->Stop();
    blocks.erase(blocks.begin(), blocks.begin() + std::ptrdiff_t(blocksBefore));
    frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(framesBefore));

    // The stream started 10 ms after the clock's time at Run.
    const REFERENCE_TIME latest = stop - before - 100000, earliest = stop - after - 100000;
    ASSERT_FALSE(blocks.empty()) << "the buffer being filled at the stop time was dropped";
    REFERENCE_TIME end = 0;
    for (const lvtest::ReceivedSample& block : blocks) {
      EXPECT_EQ(block.start, end) << "no gap";
      // Length divided by 4 gives sample frames, and the stamps must span as many, give or take
      // one for rounding: 200000 units are 882 frames.
      EXPECT_NEAR(block.length / 4, double(block.stop - block.start) * 44100 / 10000000, 1.0) << "stamps of its frames";
      end = block.stop;
    }
    // The stop comes about 300 ms into the run, before the first half-second buffer is full.
    EXPECT_LT(blocks.back().length, 44100 * 4 / 2) << "cut at the stop time";
    EXPECT_LE(end, latest);
    // The cut falls on a whole sample frame, so the end may lie up to one frame, 226 units, before
    // the stop time, with one unit more for rounding.
    EXPECT_GT(end, earliest - 10000000 / 44100 - 1);
    // The extra round looks at the last two frames, so there must be at least two.
    ASSERT_GE(frames.size(), 2u);
    const REFERENCE_TIME interval = frames.back().stop - frames.back().start;
    // With the extra frame sent, the last one within the stop time is the one before it.
    const REFERENCE_TIME lastWithin = frames[frames.size() - (extra ? 2 : 1)].stop;
    EXPECT_LE(lastWithin, latest) << "a frame that ends after the stop time";
    // If a whole interval or more were left before the stop time, another frame would have fitted.
    EXPECT_GT(lastWithin, earliest - interval) << "a frame that ends by the stop time is missing";
    if (extra) {
      EXPECT_EQ(frames.back().start, lastWithin) << "one extra frame, the next";
      EXPECT_GT(frames.back().stop, earliest) << "the extra frame runs past the stop time";
    }
  }
  graph->RemoveFilter(camera);
  graph->RemoveFilter(microphone);
}

}  // namespace
