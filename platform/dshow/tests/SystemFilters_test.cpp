// The Infinite Pin Tee, the Null Renderer and the video renderers.
#include <gtest/gtest.h>

#include "DShowTestKit.h"
#include "media/framework/MediaType.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/testsupport/ClockSource.h"
#include "platform/dshow/testsupport/FrameRecorder.h"

namespace lvtest {
namespace {

// Adds sources and joins pins by name on top of the shared graph fixture, so the tests can state a
// topology in a few lines.
class SystemFiltersTest : public DShowTest {
 public:
  // A test that puts several sources into one graph passes a different name for each.
  ComPtr<IBaseFilter> AddSource(LPCWSTR name = u"SOURCE") {
    return Add(ComPtr<IBaseFilter>(ClockSource::Create(PIN_CATEGORY_CAPTURE).get()), name);
  }
  // ConnectDirect puts no filter in between, and the null type leaves the choice of format to the
  // two pins. The result is therefore the verdict of these pins themselves.
  HRESULT Join(IBaseFilter* up, LPCWSTR out, IBaseFilter* down, LPCWSTR in) {
    return graph->ConnectDirect(Pin(up, out), Pin(down, in), nullptr);
  }
  // "SOURCE" -> "Tee" -> "A" and "B"; before the branches the tee has one free output.
  void BuildTeeWithTwoBranches(ComPtr<IBaseFilter>* source, ComPtr<IBaseFilter>* tee, ComPtr<IBaseFilter>* a,
                               ComPtr<IBaseFilter>* b) {
    *source = AddSource();
    *tee = AddSystem(CLSID_InfTee, u"Tee");
    *a = AddSystem(CLSID_NullRenderer, u"A");
    *b = AddSystem(CLSID_NullRenderer, u"B");
    // The input goes first because the tee refuses its outputs until it has a type. A failed
    // ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(Join(*source, u"Capture", *tee, u"Input"), S_OK);
    EXPECT_EQ(PinNames(*tee), (std::vector<std::u16string>{u"Input", u"Output1"}));
    ASSERT_EQ(Join(*tee, u"Output1", *a, u"In"), S_OK);
    // Output2 exists only because connecting Output1 used up the free output and made the tee add
    // another.
    ASSERT_EQ(Join(*tee, u"Output2", *b, u"In"), S_OK);
  }
  std::vector<std::u16string> PinNames(IBaseFilter* filter) {
    std::vector<std::u16string> names;
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
      PIN_INFO info{};
      pin->QueryPinInfo(&info);
      // QueryPinInfo hands out a counted reference to the owning filter; without this Release each
      // listing would keep the filter alive.
      info.pFilter->Release();
      names.push_back(info.achName);
    }
    return names;
  }
};

TEST_F(SystemFiltersTest, TeeOutputsConnectOnlyAfterTheInput) {
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Tee");
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_NullRenderer, u"Null");
  // The same call succeeds below once the input is joined, so the missing input is the sole reason
  // for the refusal.
  EXPECT_EQ(Join(tee, u"Output1", renderer, u"In"), VFW_E_NOT_CONNECTED);
  ComPtr<IBaseFilter> source = AddSource();
  ASSERT_EQ(Join(source, u"Capture", tee, u"Input"), S_OK);
  EXPECT_EQ(Join(tee, u"Output1", renderer, u"In"), S_OK);
  // ConnectionMediaType fills these with copies whose format blocks belong to the caller, which is
  // why both are freed at the end.
  AM_MEDIA_TYPE in{}, out{};
  Pin(tee, u"Input")->ConnectionMediaType(&in);
  Pin(tee, u"Output1")->ConnectionMediaType(&out);
  EXPECT_EQ(in.subtype, out.subtype) << "outputs carry the input's type";
  ryxcommon::DS::FreeMediaType(&in);
  ryxcommon::DS::FreeMediaType(&out);
}

TEST_F(SystemFiltersTest, TeeKeepsExactlyOneFreeOutput) {
  ComPtr<IBaseFilter> source, tee, a, b;
  ASSERT_NO_FATAL_FAILURE(BuildTeeWithTwoBranches(&source, &tee, &a, &b));
  // Two outputs are in use, so the free one is the third.
  EXPECT_EQ(PinNames(tee), (std::vector<std::u16string>{u"Input", u"Output1", u"Output2", u"Output3"}));

  // Dropping a pin changes the pin list: an enumerator taken before goes out of sync.
  ComPtr<IEnumPins> pins;
  tee->EnumPins(&pins.p());
  ASSERT_EQ(graph->Disconnect(Pin(tee, u"Output1")), S_OK);
  // The disconnected pin itself goes away and Output3 stays as the free one; the remaining pins
  // are not renumbered.
  EXPECT_EQ(PinNames(tee), (std::vector<std::u16string>{u"Input", u"Output2", u"Output3"}));
  IPin* pin = nullptr;
  EXPECT_EQ(pins->Next(1, &pin, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
}

TEST_F(SystemFiltersTest, DisconnectingTheTeeInputBreaksEveryOutput) {
  ComPtr<IBaseFilter> source, tee, a, b;
  ASSERT_NO_FATAL_FAILURE(BuildTeeWithTwoBranches(&source, &tee, &a, &b));
  ASSERT_EQ(graph->Disconnect(Pin(tee, u"Input")), S_OK);
  EXPECT_FALSE(PeerOf(Pin(a, u"In")));
  EXPECT_FALSE(PeerOf(Pin(b, u"In")));
  EXPECT_FALSE(PeerOf(Pin(source, u"Capture")));
  // The input and one free output are left, the same count as before any branch was connected.
  EXPECT_EQ(PinNames(tee).size(), 2u);
}

TEST_F(SystemFiltersTest, NullRendererTakesAnyTypeAndReportsItsEndOnlyWhileRunning) {
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_NullRenderer, u"Null");
  ryxcommon::DS::MediaType anything;
  // Only the major type is set, with no subtype or format, to show that the renderer does not look
  // at them.
  anything.majortype = MEDIATYPE_Stream;
  EXPECT_EQ(Pin(renderer, u"In")->QueryAccept(&anything), S_OK);
  ComPtr<IBaseFilter> source = AddSource();
  ASSERT_EQ(Join(source, u"Capture", renderer, u"In"), S_OK);
  EXPECT_EQ(Pin(renderer, u"In")->EndOfStream(), VFW_E_WRONG_STATE) << "stopped";
  ASSERT_EQ(control->Pause(), S_OK);
  // The test signals the end itself, since ClockSource keeps producing frames and sends no end of
  // stream.
  ASSERT_EQ(Pin(renderer, u"In")->EndOfStream(), S_OK);
  EXPECT_TRUE(DrainEvents().empty()) << "an end reached while paused waits for Run";
  ASSERT_EQ(control->Run(), S_OK);
  EXPECT_EQ(DrainEvents(), std::vector<LONG>{EC_COMPLETE});
  // Pausing and running again without a Stop does not start a new run, so the completion is not
  // reported a second time.
  ASSERT_EQ(control->Pause(), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  EXPECT_TRUE(DrainEvents().empty()) << "once per run";
}

TEST_F(SystemFiltersTest, OnlyTheMixingRendererHasAMixerConfiguration) {
  ComPtr<IBaseFilter> plain = CreateSystem<IBaseFilter>(CLSID_VideoRenderer);
  ComPtr<IVMRFilterConfig> config;
  EXPECT_EQ(plain->QueryInterface(IID_IVMRFilterConfig, config.ppv()), E_NOINTERFACE);
  ComPtr<IBaseFilter> mixer = CreateSystem<IBaseFilter>(CLSID_VideoMixingRenderer);
  ASSERT_EQ(mixer->QueryInterface(IID_IVMRFilterConfig, config.ppv()), S_OK);
  DWORD streams = 0;
  // The count cannot be read until it has been set; the same call succeeds after
  // SetNumberOfStreams(3).
  EXPECT_EQ(config->GetNumberOfStreams(&streams), VFW_E_WRONG_STATE);
  EXPECT_EQ(config->SetNumberOfStreams(0), E_INVALIDARG);
  // Together with the zero above, this marks the accepted range as 1 to MAX_MIXER_STREAMS. Refused
  // calls do not use up the one permitted setting, as the next call shows.
  EXPECT_EQ(config->SetNumberOfStreams(MAX_MIXER_STREAMS + 1), E_INVALIDARG);
  EXPECT_EQ(config->SetNumberOfStreams(3), S_OK);
  EXPECT_EQ(config->SetNumberOfStreams(1), VFW_E_WRONG_STATE) << "set once";
  EXPECT_EQ(config->GetNumberOfStreams(&streams), S_OK);
  EXPECT_EQ(streams, 3u);
  // The mixer has one input pin for each stream configured.
  EXPECT_EQ(PinsOf(mixer).size(), 3u);
  EXPECT_EQ(config->SetRenderingMode(VMRMode_Windowless), S_OK);
  EXPECT_EQ(config->SetRenderingMode(0x8), E_INVALIDARG);
}

TEST_F(SystemFiltersTest, VideoRendererTakesOnlyVideo) {
  ComPtr<IBaseFilter> renderer = CreateSystem<IBaseFilter>(CLSID_VideoRenderer);
  ryxcommon::DS::MediaType audio;
  audio.majortype = MEDIATYPE_Audio;
  // QueryAccept says no with S_FALSE, which is a success code: a caller testing with SUCCEEDED
  // would take it for a yes.
  EXPECT_EQ(Pin(renderer, u"Input")->QueryAccept(&audio), S_FALSE);
  ryxcommon::DS::MediaType video(MEDIASUBTYPE_YV12, 32, 16, 400000);
  EXPECT_EQ(Pin(renderer, u"Input")->QueryAccept(&video), S_OK);
}

TEST_F(SystemFiltersTest, BasicVideoReportsTheFormatAndKeepsTheSourceRectangle) {
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_VideoMixingRenderer, u"Renderer");
  ComPtr<IBasicVideo> video;
  ASSERT_EQ(renderer->QueryInterface(IID_IBasicVideo, video.ppv()), S_OK);
  LONG width = 0, height = 0;
  // Size and source rectangle depend on the connected format, so both calls fail until there is
  // one.
  EXPECT_EQ(video->GetVideoSize(&width, &height), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(video->SetSourcePosition(0, 0, 8, 4), VFW_E_NOT_CONNECTED);

  ComPtr<IBaseFilter> source = AddSource();
  ASSERT_EQ(Join(source, u"Capture", renderer, u"VMR Input0"), S_OK);
  ASSERT_EQ(video->GetVideoSize(&width, &height), S_OK);
  EXPECT_EQ(width, ClockSource::kWidth);
  EXPECT_EQ(height, ClockSource::kHeight);
  REFTIME perFrame = 0;
  EXPECT_EQ(video->get_AvgTimePerFrame(&perFrame), S_OK);
  // The source declares 400000 units of 100 ns per frame, and 400000 / 10000000 is 0.04 seconds.
  EXPECT_DOUBLE_EQ(perFrame, 0.04);
  EXPECT_EQ(video->IsUsingDefaultSource(), S_OK);
  EXPECT_EQ(video->SetSourcePosition(0, 0, 9, 4), E_INVALIDARG) << "wider than the picture";
  EXPECT_EQ(video->SetSourcePosition(2, 1, 4, 2), S_OK);
  EXPECT_EQ(video->IsUsingDefaultSource(), S_FALSE);
  LONG left = 0, top = 0, w = 0, h = 0;
  ASSERT_EQ(video->GetSourcePosition(&left, &top, &w, &h), S_OK);
  EXPECT_EQ(std::vector<LONG>({left, top, w, h}), std::vector<LONG>({2, 1, 4, 2}));
  // The width changes while the left edge stays at 2: 2 + 6 = 8 still fits the picture, whereas 2
  // + 7 = 9 in the next call goes past its right edge.
  EXPECT_EQ(video->put_SourceWidth(6), S_OK);
  EXPECT_EQ(video->put_SourceWidth(7), E_INVALIDARG);

  ComPtr<FrameRecorder> recorder = FrameRecorder::Create();
  ComPtr<IVideoFrameSource> frames;
  renderer->QueryInterface(IID_IVideoFrameSource, frames.ppv());
  // Set before Run so that the recorder sees the frames from the first one on.
  ASSERT_EQ(frames->SetFrameSink(recorder), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(Within([&] { return recorder->Frames().size() >= 3; }));
  ASSERT_EQ(control->Stop(), S_OK);
  const RecordedFrame frame = recorder->Frames().front();
  EXPECT_EQ(frame.source.left, 2);
  // The frame carries edges, not sizes: right is 2 + 6 = 8 and bottom is 1 + 2 = 3, from the
  // rectangle set above.
  EXPECT_EQ(frame.source.right, 8);
  EXPECT_EQ(frame.source.bottom, 3);
  EXPECT_EQ(frame.stream, 0u);
  // The renderer must let go of the recorder before the check below, which expects the test to
  // hold the last reference.
  ASSERT_EQ(frames->SetFrameSink(nullptr), S_OK);
  EXPECT_TRUE(ReleaseLast(recorder));
}

// An encoder switching its previewed output gives the connected renderer a new size while it runs.
TEST_F(SystemFiltersTest, VideoRendererTakesANewFormatFromItsPeerOnly) {
  // Filters of the first pass stay in the graph during the second, hence the separate names for
  // each renderer kind.
  for (const CLSID& clsid : {CLSID_VideoRenderer, CLSID_VideoMixingRenderer}) {
    ComPtr<IBaseFilter> renderer = AddSystem(clsid, clsid == CLSID_VideoRenderer ? u"Plain" : u"Mixing");
    const LPCWSTR input = clsid == CLSID_VideoRenderer ? u"Input" : u"VMR Input0";
    ComPtr<IBaseFilter> source = AddSource(clsid == CLSID_VideoRenderer ? u"SOURCE1" : u"SOURCE2");
    ASSERT_EQ(Join(source, u"Capture", renderer, input), S_OK);
    ComPtr<IPinConnection> dynamic;
    ASSERT_EQ(Pin(renderer, input)->QueryInterface(IID_IPinConnection, dynamic.ppv()), S_OK);
    ryxcommon::DS::MediaType audio;
    audio.majortype = MEDIATYPE_Audio;
    // The dynamic query refuses with an error code, where QueryAccept answers S_FALSE.
    EXPECT_EQ(dynamic->DynamicQueryAccept(&audio), VFW_E_TYPE_NOT_ACCEPTED);
    ryxcommon::DS::MediaType smaller(MEDIASUBTYPE_YV12, 4, 2, 400000);
    EXPECT_EQ(dynamic->DynamicQueryAccept(&smaller), S_OK);

    // The three calls separate the conditions: the right peer with a bad type, a stranger with a
    // good type, then the right peer with a good type. Only the last may replace the format of the
    // connected pin.
    EXPECT_EQ(Pin(renderer, input)->ReceiveConnection(Pin(source, u"Capture"), &audio), VFW_E_TYPE_NOT_ACCEPTED);
    ComPtr<IBaseFilter> other = AddSource(clsid == CLSID_VideoRenderer ? u"OTHER1" : u"OTHER2");
    EXPECT_EQ(Pin(renderer, input)->ReceiveConnection(Pin(other, u"Capture"), &smaller), VFW_E_ALREADY_CONNECTED);
    ASSERT_EQ(Pin(renderer, input)->ReceiveConnection(Pin(source, u"Capture"), &smaller), S_OK);
    ComPtr<IBasicVideo> video;
    ASSERT_EQ(renderer->QueryInterface(IID_IBasicVideo, video.ppv()), S_OK);
    LONG width = 0, height = 0, left = 0, top = 0;
    ASSERT_EQ(video->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(std::vector<LONG>({width, height}), std::vector<LONG>({4, 2}));
    ASSERT_EQ(video->GetSourcePosition(&left, &top, &width, &height), S_OK);
    // The source rectangle follows the new format and covers the whole 4 by 2 picture.
    EXPECT_EQ(std::vector<LONG>({left, top, width, height}), std::vector<LONG>({0, 0, 4, 2}));
  }
}

}  // namespace
}  // namespace lvtest
