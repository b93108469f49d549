// The video side of the encoding graph: the capture source (with a DV splitter behind a DV
// device), the multiplexers' timecode, and the chain through the frame-rate controllers,
// deinterlace, YV12, crop and resize to the one encoder that feeds every multiplexer.
#include "engine/EncodingGraph.h"

#include "engine/MuxLookup.h"
#include "engine/VendaroCore.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "media/filters/ICrop.h"
#include "media/filters/IResize.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/GraphFunctions.h"
#include "media/framework/IFpsController.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClasses.h"
#include "profile/ProfileCodes.h"

namespace VDCore {

// The DV Splitter behind a DV video source: its name and the texts of its steps.
struct SplitterStep {
  // Only the name reaches the graph, as the splitter's filter name. The three call texts are
  // handed to Check to describe a failing step; editing them does not change which call is made.
  const char16_t* name;
  const char16_t* pinCall;
  const char16_t* createCall;
  const char16_t* findCall;
};

namespace {

constexpr char16_t kTapeDevice[] = u"Microsoft AV/C Tape Subunit Device";
constexpr DWORD kSystemFilterContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr char16_t kConnectSplitter[] = u"m_pGraphBuilder->Connect(pOutSource, pPinSplitterIn)";

// Used by AddDvPairVideoSource, while kCameraSplitter serves FindVideoSource. The steps are the
// same for both; only the filter name and the variable names in the texts differ.
const SplitterStep kDvPairSplitter{
    u"SPLITTER", u"pFilterSourceDV->FindPin(L\"1\", &pOutSource.p())",
    u"CoCreateInstance(CLSID_DVSplitter, 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), IID_IBaseFilter, "
    u"pFilterSource.ppv())",
    u"m_pCaptureGraphBuilder->FindPin(pFilterSource, PINDIR_INPUT, 0, 0, 1, 0, &pPinSplitterIn.p())"};
const SplitterStep kCameraSplitter{
    u"dvSplit", u"pFilterSource->FindPin(L\"1\", &pOutSource.p())",
    u"CoCreateInstance(CLSID_DVSplitter, 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), IID_IBaseFilter, "
    u"pFilterDVSplitter.ppv())",
    u"m_pCaptureGraphBuilder->FindPin(pFilterDVSplitter, PINDIR_INPUT, 0, 0, 1, 0, &pPinSplitterIn.p())"};

}  // namespace

// Gives the time that many frames take, in ten-millionths of a second: 30 frames at 25 per second
// make 300000000 / 25 = 12000000, or 1.2 s. The fraction is cut off, so one frame at 30 per second
// gives 333333. The rate must be above zero, which ConfigureTimecode checks before calling.
int64_t TimecodeFrameInterval(int frames, double frameRate) {
  // In 64 bits: 215 frames and more do not fit 32.
  return static_cast<int64_t>(static_cast<double>(int64_t{frames} * 10000000) / frameRate);
}

// Creates the source from the device name and adds it to the graph itself, where FindVideoSource
// expects to find one there. Both end in the same state: m_pFilterSource and m_pFilterVideo hold
// the last filter so far, ready for BuildVideoChain.
void EncodingGraph::AddDvPairVideoSource() {
  if (!m_videoEnabled) return;
  // A DV device that cannot be had ends the build rather than leaving the chain without a source.
  m_core.Check(m_entries.filterInstance(CLSID_VideoInputDeviceCategory, m_videodevice, &m_pFilterSource.p()), -114,
               u"FilterInstance(CLSID_VideoInputDeviceCategory, videodevice, &pFilterSource.p())");
  m_core.Check(m_core.m_pGraphBuilder->AddFilter(m_pFilterSource, u"SOURCE"), -114,
               u"m_pGraphBuilder->AddFilter(pFilterSource, L\"SOURCE\")");
  m_videoSourcePresent = true;
  // Timecode comes before the splitter because ConfigureTimecode may put a reader in
  // m_pFilterSource, and the splitter has to be connected behind that reader.
  if (m_core.m_Config.videoinfo.timecodeinfo.enabled) ConfigureTimecode();
  SplitDvSource(kDvPairSplitter);
  m_pFilterVideo = m_pFilterSource;
}

// On return m_pFilterSource is the splitter and no longer the device, so anything that needs the
// device itself has to run earlier.
void EncodingGraph::SplitDvSource(const SplitterStep& step) {
  // The source's DV pin: "Output", else "1".
  ComPtr<IPin> pOutSource;
  if (FAILED(m_pFilterSource->FindPin(u"Output", &pOutSource.p())))
    m_core.Check(m_pFilterSource->FindPin(u"1", &pOutSource.p()), -102, step.pinCall);
  m_pFilterSource = AddSplitter(pOutSource, step.name, step.createCall, step.findCall, kConnectSplitter);
}

// Adds the splitter to the graph before looking for its pin and connecting, since the graph
// connects only filters it holds. The caller gets the splitter back and decides which member it
// replaces.
ComPtr<IBaseFilter> EncodingGraph::AddSplitter(IPin* pOutSource, const char16_t* name, const char16_t* createCall,
                                               const char16_t* findCall, const char16_t* connectCall) {
  ComPtr<IBaseFilter> splitter;
  m_core.Check(CoCreateInstance(CLSID_DVSplitter, nullptr, kSystemFilterContext, IID_IBaseFilter, splitter.ppv()),
               -104, createCall);
  m_core.m_pGraphBuilder->AddFilter(splitter, name);
  ComPtr<IPin> pPinSplitterIn;
  // Asks for the first input pin that is still unconnected, of whatever category and media type.
  m_core.Check(m_core.m_pCaptureGraphBuilder->FindPin(splitter, PINDIR_INPUT, nullptr, nullptr, TRUE, 0,
                                                      &pPinSplitterIn.p()),
               -104, findCall);
  m_core.Check(m_core.m_pGraphBuilder->Connect(pOutSource, pPinSplitterIn), -104, connectCall);
  return splitter;
}

// Looks for a source already in the graph under the name SOURCE. Without one, an audio-only build
// returns with m_videoSourcePresent untouched, while a build with video ends with -114. The tape
// device is refused as the audio device before anything else is tried.
void EncodingGraph::FindVideoSource() {
  if (m_audioEnabled && m_audiodevice == kTapeDevice) throw -121;
  m_pFilterSource = m_core.FindByName(u"SOURCE");
  if (!m_pFilterSource) {
    if (!m_videoEnabled) return;
    m_core.DisplayLog(u"Selected Camera not working properly.");
    throw -114;
  }
  // A DV source skips the capture format. For the others a negative result is itself thrown as the
  // build's error code.
  if (!m_core.m_videoIsDV) {
    const int result = m_core.SetVideoCaptureFormat();
    if (result < 0) throw result;
  }
  if (m_core.m_Config.videoinfo.timecodeinfo.enabled) ConfigureTimecode();
  // Follows ConfigureTimecode for the same reason as in AddDvPairVideoSource: the splitter goes
  // behind the reader if there is one.
  if (IsDvDevice(m_videodevice)) SplitDvSource(kCameraSplitter);
  m_videoSourcePresent = true;
  m_pFilterVideo = m_pFilterSource;
}

// Gives every multiplexer the same timecode settings and collects their handlers in m_core. The
// multiplexers must already be in the graph under the names GetMuxNameByIndex returns, and
// m_pFilterSource must still be the source device.
void EncodingGraph::ConfigureTimecode() {
  const TimecodeInfo& timecode = m_core.m_Config.videoinfo.timecodeinfo;
  ComPtr<IBaseFilter> reader;
  // If the device's timecode is wanted but no reader can be attached, the build goes on without
  // timecode: the multiplexers are left unconfigured and m_pFilterSource stays as it was.
  if (timecode.deviceTimecode && FAILED(m_core.AttachTimecodeReader(m_pFilterSource, &reader.p()))) return;
  // The test is written as "not above zero" so that a NaN rate is refused along with zero and
  // negative ones.
  const double frameRate = m_core.m_Config.videoinfo.frameRate;
  // A DV source never had its rate checked: the interval below divides by it.
  if (!(frameRate > 0)) throw -122;
  const int64_t frameinterval = TimecodeFrameInterval(timecode.frameInterval, frameRate);
  for (int index = 0; index < m_nStreams; ++index) {
    const std::u16string strMuxerName = GetMuxNameByIndex(index);
    ComPtr<IBaseFilter> pFilterMux;
    m_core.Check(m_core.m_pGraphBuilder->FindFilterByName(strMuxerName.c_str(), &pFilterMux.p()), -117,
                 u"m_pGraphBuilder->FindFilterByName(strMuxerName.c_str(), &pFilterMux.p())");
    ComPtr<RyxFlvSDK::IFlvMuxConfig> mux_config =
        StreamConfig(pFilterMux, u"pFilterMux->FindPin(L\"stream\", &mux_outpin.p())",
                     u"mux_outpin->QueryInterface(__uuidof(RyxFlvSDK::IFlvMuxConfig), (void**)&mux_config)");
    RyxFlvMux::TimecodeHandler* callback = nullptr;
    m_core.Check(mux_config->GetTimecodeHandler(&callback), -117, u"mux_config->GetTimecodeCallback(callback)");
    // Under the handlers' lock: a reader's callback may walk the list right now.
    UseTimecodeHandlers([&](TimecodeHandlerList*) { m_core.m_timecodeHandlers.push_back(callback); });
    m_core.Check(mux_config->SetSystemTimeInfo(timecode.systemTimecode != 0), -117,
                 u"mux_config->SetSystemTimecodeEnabled(m_Config.videoinfo.timecodeinfo.systemTimecode)");
    m_core.Check(mux_config->SetDeviceTimecodeInfo(timecode.deviceTimecode), -117,
                 u"mux_config->SetDeviceTimecodeEnabled(m_Config.videoinfo.timecodeinfo.deviceTimecode)");
    m_core.Check(mux_config->SetFrameInfoInterval(frameinterval), -117,
                 u"mux_config->SetTimecodeFrameInterval(frameinterval)");
  }
  // From here on the reader stands in for the source, so the callers connect the next filter to it
  // and not to the device.
  if (timecode.deviceTimecode) m_pFilterSource = reader;
}

// Extends the graph one filter at a time, with m_pFilterVideo as the current tail: each step
// connects its filter to the tail and then becomes the tail. The order of the calls is therefore
// the order of the filters. A video source must have been set up first, and the multiplexers must
// exist for the encoder step at the end.
void EncodingGraph::BuildVideoChain() {
  const TimecodeInfo& timecode = m_core.m_Config.videoinfo.timecodeinfo;
  // For a DV device m_pFilterSource is the splitter by now, and its video has to be decoded before
  // the rest of the chain can use it.
  if (m_core.m_videoIsDV && IsDvDevice(m_videodevice)) {
    ComPtr<IBaseFilter> pFilterDVDecoder;
    m_core.Check(
        CoCreateInstance(CLSID_DVVideoCodec, nullptr, kSystemFilterContext, IID_IBaseFilter, pFilterDVDecoder.ppv()),
        -102,
        u"CoCreateInstance(CLSID_DVVideoCodec, 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), IID_IBaseFilter, "
        u"pFilterDVDecoder.ppv())");
    m_core.Check(m_core.m_pGraphBuilder->AddFilter(pFilterDVDecoder, u"DV Video Decoder"), -102,
                 u"m_pGraphBuilder->AddFilter(pFilterDVDecoder, L\"DV Video Decoder\")");
    m_core.Check(ConnectDirect(m_core.m_pGraphBuilder, m_pFilterSource, pFilterDVDecoder), -102,
                 u"ConnectDirect(m_pGraphBuilder, pFilterSource, pFilterDVDecoder)");
    // Comes after the decoder has been added and connected to the source.
    m_core.Check(m_core.ChangeDVSize(), -102, u"ChangeDVSize()");
    m_pFilterVideo = pFilterDVDecoder;
  }
  // DV switches the YV12 step on whatever the flag held before; for other sources the flag is left
  // as it was set elsewhere.
  if (m_core.m_videoIsDV) {
    m_core.m_convertToYV12 = true;
    m_pguidCategory = nullptr;
  } else {
    // With device timecode on, the tail may be the timecode reader and not the capture device, so
    // no capture category is asked for.
    m_pguidCategory = timecode.enabled && timecode.deviceTimecode ? nullptr : &PIN_CATEGORY_CAPTURE;
  }
  m_core.Check(m_core.SetupInputVideoPreview(m_pFilterVideo, m_pguidCategory), -105,
               u"SetupInputVideoPreview(pFilterVideo, pguidCategory)");
  // The old tail is let go and the chain resumes from the filter named Video Tee, which must be in
  // the graph once SetupInputVideoPreview has succeeded.
  m_pFilterVideo.Reset();
  m_core.Check(m_core.m_pGraphBuilder->FindFilterByName(u"Video Tee", &m_pFilterVideo.p()), -105,
               u"m_pGraphBuilder->FindFilterByName(L\"Video Tee\", &pFilterVideo.p())");

  // Sits ahead of the image filters, so a frame dropped here costs no deinterlacing, conversion or
  // scaling. CollectEncodingStatistics looks both controllers up by these names; a rename has to
  // be made there too.
  AddFrameRateController(u"FPS Controller Resize", u"m_pGraphBuilder->AddFilter(pFilterFpsController, L\"FPS Controller Resize\")",
                         true);
  if (m_core.m_Config.videoinfo.deinterlace) AddDeinterlace();
  if (m_core.m_convertToYV12) AddYV12();
  if (m_core.m_Config.videoinfo.crop.enabled) AddCrop();
  AddResize();
  AddFrameRateController(u"FPS Controller Encoder",
                         u"m_pGraphBuilder->AddFilter(pFilterFpsController, L\"FPS Controller Encoder\")", false);
  AddVideoEncoder();
}

// The tail moves only on success. After a failure m_pFilterVideo still points at the last
// connected filter, which lets AddDeinterlace drop its filter and continue from the same place.
HRESULT EncodingGraph::Join(IBaseFilter* filter) {
  const HRESULT hr = ConnectWithCategory(m_core.m_pCaptureGraphBuilder, m_pFilterVideo, filter, nullptr, true);
  if (SUCCEEDED(hr)) m_pFilterVideo = filter;
  return hr;
}

// Creates the filter and puts it in the graph, but leaves it unconnected; the caller joins it to
// the chain. Both steps report the same code, so only the text tells creation from adding.
ComPtr<IBaseFilter> EncodingGraph::AddFilter(EncodingGraphEntries::Create create, const char16_t* name,
                                             int code, const char16_t* createCall, const char16_t* addCall) {
  ComPtr<IBaseFilter> filter;
  m_core.Check(create(nullptr, IID_IBaseFilter, filter.ppv()), code, createCall);
  m_core.Check(m_core.m_pGraphBuilder->AddFilter(filter, name), code, addCall);
  return filter;
}

// Serves both controllers; the resize flag selects which of the two setups is applied.
void EncodingGraph::AddFrameRateController(const char16_t* name, const char16_t* addCall, bool resize) {
  ComPtr<IBaseFilter> pFilterFpsController =
      AddFilter(m_entries.fpsController, name, -138,
                u"CreateInstance_FpsController(0, IID_IBaseFilter, pFilterFpsController.ppv())", addCall);
  m_core.Check(Join(pFilterFpsController), -138,
               u"ConnectWithCategory(m_pCaptureGraphBuilder, pFilterVideo, pFilterFpsController, pguidCategory)");
  ComPtr<ryxds::IFpsController> controller;
  // A controller without this interface stays in the chain, already connected, with its own
  // default settings.
  if (FAILED(pFilterFpsController->QueryInterface(IID_IFpsController, controller.ppv()))) return;
  if (resize) {
    controller->SetLogName(u"FpsControllerResize");
    // The sink is a member of m_core passed by address, so m_core has to outlive the filter's use
    // of it.
    controller->SetFirstSampleSink(&m_core.m_firstAudioSampleHandler);
  } else {
    // The encoder reads the controller's samples directly.
    controller->SetPassByReference(1);
    controller->SetLogName(u"FpsControllerEncoder");
  }
}

// Only a failed connection is forgiven here. A filter that cannot be created or added still ends
// the build with -105.
void EncodingGraph::AddDeinterlace() {
  ComPtr<IBaseFilter> pFilterDeinterlace =
      AddFilter(m_entries.deinterlace, u"Deinterlace", -105,
                u"CreateInstance_Deinterlace(0, IID_IBaseFilter, pFilterDeinterlace.ppv())",
                u"m_pGraphBuilder->AddFilter(pFilterDeinterlace, L\"Deinterlace\")");
  if (SUCCEEDED(Join(pFilterDeinterlace))) return;
  // The unconnected filter is taken out again; as the tail has not moved, the next filter joins
  // where this one would have been.
  m_core.m_pGraphBuilder->RemoveFilter(pFilterDeinterlace);
  m_core.DisplayLog(u"Error connecting Deinterlace filter. Proceeding without Deinterlace filter.");
}

// Unlike deinterlacing, this step cannot be left out: a failed connection ends the build, and the
// code thrown is the connection's own HRESULT, not one of the -1xx codes used elsewhere.
void EncodingGraph::AddYV12() {
  ComPtr<IBaseFilter> pFilterYUV12 = AddFilter(m_entries.yv12, u"YV12", -105,
                                               u"CreateInstance_YUV12(0, IID_IBaseFilter, pFilterYUV12.ppv())",
                                               u"m_pGraphBuilder->AddFilter(pFilterYUV12, L\"YV12\")");
  const HRESULT hr = Join(pFilterYUV12);
  if (SUCCEEDED(hr)) return;
  m_core.m_pGraphBuilder->RemoveFilter(pFilterYUV12);
  m_core.DisplayLog(u"Error connecting YV12 filter.");
  throw static_cast<int>(hr);
}

void EncodingGraph::AddCrop() {
  ComPtr<IBaseFilter> pFilterCrop = AddFilter(m_entries.crop, u"Crop", -110,
                                              u"CreateInstance_Crop(0, IID_IBaseFilter, pFilterCrop.ppv())",
                                              u"m_pGraphBuilder->AddFilter(pFilterCrop, L\"Crop\")");
  ComPtr<ryxds::ICrop> pCrop;
  // Asked for before joining, so a filter that cannot be configured is not put into the chain.
  m_core.Check(pFilterCrop->QueryInterface(IID_ICrop, pCrop.ppv()), -110,
               u"pFilterCrop->QueryInterface(IID_ICrop, pCrop.ppv())");
  m_core.Check(Join(pFilterCrop), -110,
               u"ConnectWithCategory(m_pCaptureGraphBuilder, pFilterVideo, pFilterCrop, pguidCategory)");
  // What counts is the parity of the span, not of the edges. Left 10 and right 331 span 321, so
  // right becomes 330 and the span 320; left 11 and right 331 already span 320 and stay. Only the
  // right and bottom edges move, each by one at most, so the top left corner remains where the
  // user put it.
  const CropSettings& crop = m_core.m_Config.videoinfo.crop;
  // The encoders take even spans only.
  const int right = (crop.right - crop.left) % 2 != 0 ? crop.right - 1 : crop.right;
  const int bottom = (crop.bottom - crop.top) % 2 != 0 ? crop.bottom - 1 : crop.bottom;
  pCrop->SetCrop(crop.left, crop.top, right, bottom);
}

// One filter scales for all outputs. Its sizes are listed in the order of the output settings, the
// same index that selects the multiplexer and channel of each output.
void EncodingGraph::AddResize() {
  ComPtr<IBaseFilter> pFilterResize = AddFilter(m_entries.resize, u"Resize", -111,
                                                u"CreateInstance_Resize(0, IID_IBaseFilter, pFilterResize.ppv())",
                                                u"m_pGraphBuilder->AddFilter(pFilterResize, L\"Resize\")");
  m_core.Check(Join(pFilterResize), -111,
               u"ConnectWithCategory(m_pCaptureGraphBuilder, pFilterVideo, pFilterResize, pguidCategory)");
  std::vector<SIZE> pListOutputSizes;
  for (const OutputStream& output : m_core.m_Config.videoinfo.outputs) pListOutputSizes.push_back({output.width, output.height});
  ComPtr<ryxds::IResize> pResize;
  m_core.Check(pFilterResize->QueryInterface(IID_IResize, pResize.ppv()), -111,
               u"pFilterResize->QueryInterface(IID_IResize, pResize.ppv())");
  m_core.Check(pResize->set_OutputStreams(m_nStreams), -111, u"pResize->set_OutputStreams((int)nStreams)");
  // The filter receives a bare pointer and a count, so the list must hold at least m_nStreams
  // sizes.
  m_core.Check(pResize->set_size(m_nStreams, pListOutputSizes.data()), -111,
               u"pResize->set_size((int)nStreams,pListOutputSizes)");
}

// One encoder serves all outputs, chosen by the configured codec. The order matters: create,
// configure the streams, connect the input, connect the multiplexers, and connect the preview
// last.
void EncodingGraph::AddVideoEncoder() {
  struct Encoder {
    // Points at a member of EncodingGraphEntries, not at a function. The static tables below can
    // thus be shared, while the function is read from this graph's m_entries at the call,
    // including one a test has replaced.
    EncodingGraphEntries::Create EncodingGraphEntries::*create;
    const char16_t* name;
    // Used only to name the encoder in the failure text of AddOutputPreview.
    const char16_t* variable;
    const char16_t* createCall;
    const char16_t* addCall;
    const char16_t* connectCall;
    const char16_t* muxCall;
  };
  // The filter names here and in kVP6 are also the ones EncoderDrops searches for; after a change
  // on one side only, the encoder's drops would count as 0.
  static const Encoder kH264{&EncodingGraphEntries::h264,
                             u"H264 Compressor",
                             u"pFilterH264",
                             u"FlvEncH264CreateInstance(0, IID_IBaseFilter, pFilterH264.ppv())",
                             u"m_pGraphBuilder->AddFilter(pFilterH264, L\"H264 Compressor\")",
                             u"ConnectDirect(m_pGraphBuilder, pFilterVideo, pFilterH264)",
                             u"ConnectDirect(m_pGraphBuilder, pFilterH264, pFlvMuxFilters[index])"};
  static const Encoder kVP6{&EncodingGraphEntries::vp6,
                            u"VP62_PY8 Compressor",
                            u"pFilterVP62",
                            u"FlvEncVP6CreateInstance(0, IID_IBaseFilter, pFilterVP62.ppv())",
                            u"m_pGraphBuilder->AddFilter(pFilterVP62, L\"VP62_PY8 Compressor\")",
                            u"ConnectDirect(m_pGraphBuilder, pFilterVideo, pFilterVP62)",
                            u"ConnectDirect(m_pGraphBuilder, pFilterVP62, pFlvMuxFilters[index])"};
  const WORD codec = m_core.m_Config.videoinfo.videoCodec;
  // Refused before anything is created, so the choice below can treat whatever is not H264 as VP6.
  if (codec != kVideoFormatH264 && codec != kVideoFormatVP6) throw -101;
  const Encoder& encoder = codec == kVideoFormatH264 ? kH264 : kVP6;
  ComPtr<IBaseFilter> filter =
      AddFilter(m_entries.*encoder.create, encoder.name, -101, encoder.createCall, encoder.addCall);
  // The streams are configured while the filter is still unconnected.
  const HRESULT hr = m_core.ChangeVideoSettings();
  // The HRESULT itself is thrown, so a caller sees the reason the settings failed and not the
  // general -101.
  if (hr < 0) {
    m_core.LogFailure(hr, u"hr=ChangeVideoSettings()");
    throw static_cast<int>(hr);
  }
  m_core.Check(ConnectDirect(m_core.m_pGraphBuilder, m_pFilterVideo, filter), -101, encoder.connectCall);
  // Each connection takes the encoder's next free output: output pin i feeds multiplexer i.
  for (const ComPtr<IBaseFilter>& mux : m_pFlvMuxFilters)
    m_core.Check(ConnectDirect(m_core.m_pGraphBuilder, filter, mux), -101, encoder.muxCall);
  // Has to follow the loop: a renderer connected earlier would take an output meant for a
  // multiplexer and shift the ones after it.
  AddOutputPreview(filter, encoder.variable);
}

// A renderer is attached in either case. With the preview off it is the null renderer, which
// discards what it receives, so the pin is connected both ways.
void EncodingGraph::AddOutputPreview(IBaseFilter* encoder, const char16_t* encoderName) {
  const bool preview = m_core.m_Config.previewEnabled;
  const std::u16string createCall =
      std::u16string(u"CoCreateInstance(") + (preview ? u"CLSID_VideoRenderer" : u"CLSID_NullRenderer") +
      u", 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), IID_IBaseFilter, pFilterVideoRenderer.ppv())";
  ComPtr<IBaseFilter> pFilterVideoRenderer;
  m_core.Check(CoCreateInstance(preview ? CLSID_VideoRenderer : CLSID_NullRenderer, nullptr, kSystemFilterContext,
                                IID_IBaseFilter, pFilterVideoRenderer.ppv()),
               -105, createCall.c_str());
  m_core.Check(m_core.m_pGraphBuilder->AddFilter(pFilterVideoRenderer, u"Output Video Renderer"), -105,
               u"m_pGraphBuilder->AddFilter(pFilterVideoRenderer, L\"Output Video Renderer\")");
  // The encoder's only free output left is its preview pin.
  if (SUCCEEDED(ConnectDirect(m_core.m_pGraphBuilder, encoder, pFilterVideoRenderer))) return;
  // Reached when the direct connection was refused. RenderStream may insert filters between the
  // encoder and the renderer, which the direct way does not; if that fails too, the build ends
  // with -105.
  const std::u16string renderCall = std::u16string(u"m_pCaptureGraphBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, 0, ") +
                                    encoderName + u", 0, pFilterVideoRenderer)";
  m_core.Check(m_core.m_pCaptureGraphBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, encoder, nullptr,
                                                           pFilterVideoRenderer),
               -105, renderCall.c_str());
}

}  // namespace VDCore
