// The input and output previews and the audio level meters: renderers in the graph under the
// names the window binds them by.
#include "engine/VendaroCore.h"
#include "media/filters/IAudioLevel.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/GraphFunctions.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/SystemClasses.h"

namespace VDCore {

namespace {

// SetupVideoPreview compares the device name with this one; on a match the source's pin is looked
// for without a category.
constexpr char16_t kTapeDevice[] = u"Microsoft AV/C Tape Subunit Device";
constexpr DWORD kSystemFilterContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// The meter look of every channel.
constexpr int kMeterFlags = 0x103;
constexpr ryxds::MeterColour kMeterBackground = 0x4A4A4A;
constexpr ryxds::MeterColour kMeterZones[3] = {0x00B41C, 0x00C88C, 0x00E6BE};
constexpr int kMeterSegment = 4;
constexpr ryxds::MeterColour kMeterGap = 0x2D2D2D;

}  // namespace

// A conversion filter of the preview chains: how it is made, named and joined.
struct VendaroCore::ConverterStep {
  // Factory of the filter, in the shape AddOwnFilter calls with a null outer object and
  // IID_IBaseFilter.
  HRESULT (*create)(IUnknown*, REFIID, void**);
  // This text and addCall serve only the failure log.
  const char16_t* createCall;
  const char16_t* name;
  const char16_t* addCall;
  // Shown when the connection fails; the converter is then already out of the graph.
  const char16_t* sentence;
  bool byCategory;  // joined with ConnectWithCategory, else with ConnectDirect
};

namespace {

// Joined by category because this one may sit right behind the capture source, where the category
// tells which of its pins to use.
const VendaroCore::ConverterStep kYV12{CreateInstance_YUV12,
                                       u"CreateInstance_YUV12(0, IID_IBaseFilter, pFilterYUV12.ppv())",
                                       u"YV12",
                                       u"m_pGraphBuilder->AddFilter(pFilterYUV12, L\"YV12\")",
                                       u"Error connecting YV12 filter.",
                                       true};
// The same filter class as kOutputRGB under another name, so that both previews can have their own
// instance in one graph.
const VendaroCore::ConverterStep kInputRGB{CreateInstance_YUV12Conversion,
                                           u"CreateInstance_YUV12Conversion(0, IID_IBaseFilter, pFilterRGB.ppv())",
                                           u"Input RGB",
                                           u"m_pGraphBuilder->AddFilter(pFilterRGB, L\"Input RGB\")",
                                           u"Error connecting input preview RGB filter.",
                                           false};
const VendaroCore::ConverterStep kOutputRGB{CreateInstance_YUV12Conversion,
                                            u"CreateInstance_YUV12Conversion(0, IID_IBaseFilter, pFilterRGB.ppv())",
                                            u"Output RGB",
                                            u"m_pGraphBuilder->AddFilter(pFilterRGB, L\"Output RGB\")",
                                            u"Error connecting output preview RGB filter.",
                                            false};

// Sets the look for one channel, 0 for left or mono and 1 for right. A null level is skipped, so a
// monitor without the interface stays in the chain with its look untouched.
void ApplyMeterSettings(ryxds::IAudioLevel* level, int channel) {
  if (!level) return;
  level->SetMeterFlags(channel, kMeterFlags);
  level->SetMeterColours(channel, kMeterBackground, kMeterZones[0], kMeterZones[1], kMeterZones[2]);
  level->SetSegments(channel, kMeterSegment, kMeterGap);
}

}  // namespace

// Logs a failure itself and answers with null, so callers only test the pointer and add no log
// entry of their own. A filter that was made but not added is let go with the local ComPtr.
ComPtr<IBaseFilter> VendaroCore::AddOwnFilter(HRESULT (*create)(IUnknown*, REFIID, void**),
                                              const char16_t* createCall, const char16_t* name,
                                              const char16_t* addCall) {
  ComPtr<IBaseFilter> filter;
  HRESULT hr = create(nullptr, IID_IBaseFilter, filter.ppv());
  if (FAILED(hr)) {
    LogFailure(hr, createCall);
    return nullptr;
  }
  hr = m_pGraphBuilder->AddFilter(filter, name);
  if (FAILED(hr)) {
    LogFailure(hr, addCall);
    return nullptr;
  }
  return filter;
}

// Adds the system's infinite tee, which offers a fresh output pin whenever the last free one gets
// connected; that lets later calls hang further branches on it. A failed creation gives -105, a
// failed AddFilter the caller's own addFailure.
int VendaroCore::AddTee(const char16_t* name, const char16_t* addCall, int addFailure, ComPtr<IBaseFilter>& pFilterTee) {
  HRESULT hr = CoCreateInstance(CLSID_InfTee, nullptr, kSystemFilterContext, IID_IBaseFilter, pFilterTee.ppv());
  if (FAILED(hr)) {
    LogFailure(hr, u"CoCreateInstance(CLSID_InfTee, 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), IID_IBaseFilter, "
                   u"pFilterTee.ppv())");
    return -105;
  }
  hr = m_pGraphBuilder->AddFilter(pFilterTee, name);
  if (FAILED(hr)) {
    LogFailure(hr, addCall);
    return addFailure;
  }
  return 0;
}

// Ends a branch with a renderer. With the preview switched off a null renderer takes the same
// place and name, so the branch is still complete and its samples are consumed without a window.
// Returns 0, or -105 when the renderer cannot be made or added, or the HRESULT of the failed
// connection.
HRESULT VendaroCore::AddPreviewRenderer(IBaseFilter* from, const char16_t* variable, const char16_t* name,
                                        const char16_t* addCall, const char16_t* sentence) {
  const bool preview = m_Config.previewEnabled;
  ComPtr<IBaseFilter> renderer;
  HRESULT hr = CoCreateInstance(preview ? CLSID_VideoRenderer : CLSID_NullRenderer, nullptr, kSystemFilterContext,
                                IID_IBaseFilter, renderer.ppv());
  if (FAILED(hr)) {
    LogFailure(hr, std::u16string(u"CoCreateInstance(") + (preview ? u"CLSID_VideoRenderer" : u"CLSID_NullRenderer") +
                       u", 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), IID_IBaseFilter, " + variable + u".ppv())");
    return -105;
  }
  hr = m_pGraphBuilder->AddFilter(renderer, name);
  if (FAILED(hr)) {
    LogFailure(hr, addCall);
    return -105;
  }
  hr = ConnectDirect(m_pGraphBuilder, from, renderer);
  // A direct connection allows no filter in between; RenderStream may put in converters the two
  // pins need.
  if (FAILED(hr)) hr = m_pCaptureGraphBuilder->RenderStream(nullptr, nullptr, from, nullptr, renderer);
  if (FAILED(hr)) {
    // An unconnected renderer would otherwise stay in the graph under the name the window looks
    // for.
    m_pGraphBuilder->RemoveFilter(renderer);
    DisplayLog(sentence);
    return hr;
  }
  return 0;
}

// Reports failures by throwing an int through Check, unlike AddPreviewRenderer, so the call needs
// a try block.
ComPtr<IBaseFilter> VendaroCore::AddMixingRenderer(IBaseFilter* from, const char16_t* createCall,
                                                   const char16_t* connectCall) {
  ComPtr<IBaseFilter> pFilterVideoMixingRenderer;
  if (m_Config.previewEnabled)
    Check(CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, kSystemFilterContext, IID_IBaseFilter,
                           pFilterVideoMixingRenderer.ppv()),
          -105, createCall);
  else
    Check(CoCreateInstance(CLSID_NullRenderer, nullptr, kSystemFilterContext, IID_IBaseFilter,
                           pFilterVideoMixingRenderer.ppv()),
          -105,
          u"CoCreateInstance(CLSID_NullRenderer, 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), IID_IBaseFilter, "
          u"pFilterVideoMixingRenderer.ppv())");
  Check(m_pGraphBuilder->AddFilter(pFilterVideoMixingRenderer, u"Input Video Renderer"), -105,
        u"m_pGraphBuilder->AddFilter(pFilterVideoMixingRenderer, L\"Input Video Renderer\")");
  ComPtr<IVMRFilterConfig> pVMRFilterConfig;
  Check(pFilterVideoMixingRenderer->QueryInterface(IID_IVMRFilterConfig, pVMRFilterConfig.ppv()), -105,
        u"pFilterVideoMixingRenderer->QueryInterface(&pVMRFilterConfig.p())");
  // Setting a stream count, even 1, puts the video mixing renderer into mixing mode, which has to
  // happen before its input is connected.
  Check(pVMRFilterConfig->SetNumberOfStreams(1), -105, u"pVMRFilterConfig->SetNumberOfStreams(1)");
  Check(ConnectDirect(m_pGraphBuilder, from, pFilterVideoMixingRenderer), -105, connectCall);
  return pFilterVideoMixingRenderer;
}

// category and fallBack count only for a step joined by category. After a failure the filter is
// out of the graph and converter is null, so a caller that gets a converter back has one that is
// connected.
HRESULT VendaroCore::AddConverter(const ConverterStep& step, IBaseFilter* from, const GUID* category, bool fallBack,
                                  ComPtr<IBaseFilter>& converter) {
  converter = AddOwnFilter(step.create, step.createCall, step.name, step.addCall);
  if (!converter) return -105;
  const HRESULT hr = step.byCategory ? ConnectWithCategory(m_pCaptureGraphBuilder, from, converter, category, fallBack)
                                     : ConnectDirect(m_pGraphBuilder, from, converter);
  if (FAILED(hr)) {
    m_pGraphBuilder->RemoveFilter(converter);
    converter.Reset();
    DisplayLog(step.sentence);
  }
  return hr;
}

// Runs from the tee through the YV12 converter, when m_convertToYV12 is set, to the RGB filter
// returned in pFilterRGB. Both previews use it, so the YV12 converter may be added twice; the
// graph alters a name already taken and AddFilter still reports success.
HRESULT VendaroCore::AddConversionBehindTee(IBaseFilter* pFilterTee, const ConverterStep& rgb,
                                            ComPtr<IBaseFilter>& pFilterRGB) {
  ComPtr<IBaseFilter> chain = pFilterTee;
  if (m_convertToYV12) {
    ComPtr<IBaseFilter> pFilterYUV12;
    const HRESULT hr = AddConverter(kYV12, chain, nullptr, true, pFilterYUV12);
    if (FAILED(hr)) return hr;
    chain = pFilterYUV12;
  }
  return AddConverter(rgb, chain, nullptr, false, pFilterRGB);
}

// Knows two layouts. A source graph whose source is not usable converts first and splits
// afterwards: source, YV12 if needed, RGB, tee, renderer. Otherwise the tee comes right behind the
// source and the conversion hangs on it. In both the tee is named "Video Tee", under which
// SetupVideoPreview later picks it up.
int VendaroCore::SetupInputVideoPreview(IBaseFilter* pFilter, const GUID* pguidCategory) {
  const std::u16string videodevice = m_Config.videoinfo.videodevice;
  // Only a DV device falls back to a plain connection behind its source.
  const auto dvFallBack = [&videodevice] { return IsDvDevice(videodevice); };
  ComPtr<IBaseFilter> chain = pFilter;
  HRESULT hr = S_OK;

  if (m_graphKind == kSourceGraph && !m_videoSourceUsable) {
    // The source cannot feed a mixing renderer: convert before the tee.
    if (m_convertToYV12) {
      ComPtr<IBaseFilter> pFilterYUV12;
      hr = AddConverter(kYV12, chain, pguidCategory, dvFallBack(), pFilterYUV12);
      if (FAILED(hr)) return hr;
      chain = pFilterYUV12;
    }
    ComPtr<IBaseFilter> pFilterRGB;
    hr = AddConverter(kInputRGB, chain, nullptr, false, pFilterRGB);
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> pFilterTee;
    const int added = AddTee(u"Video Tee", u"m_pGraphBuilder->AddFilter(pFilterTee, L\"Video Tee\")", -103, pFilterTee);
    if (added) return added;
    ConnectDirect(m_pGraphBuilder, pFilterRGB, pFilterTee);
    return AddInputRenderer(pFilterTee);
  }

  ComPtr<IBaseFilter> pFilterTee;
  const int added = AddTee(u"Video Tee", u"m_pGraphBuilder->AddFilter(pFilterTee, L\"Video Tee\")", -103, pFilterTee);
  if (added) return added;
  hr = ConnectWithCategory(m_pCaptureGraphBuilder, pFilter, pFilterTee, pguidCategory, dvFallBack());
  if (FAILED(hr)) {
    // A tee left behind unconnected would still be found by its name.
    m_pGraphBuilder->RemoveFilter(pFilterTee);
    return hr;
  }
  ComPtr<IBaseFilter> pFilterRGB;
  hr = AddConversionBehindTee(pFilterTee, kInputRGB, pFilterRGB);
  if (FAILED(hr)) return hr;

  // The mixing renderer is for a usable source outside the encoding graph; while encoding, the
  // plain renderer takes its place.
  if (m_videoSourceUsable && m_graphKind != kEncodingGraph) {
    try {
      AddMixingRenderer(pFilterRGB,
                        u"CoCreateInstance(CLSID_VideoMixingRenderer, 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), "
                        u"IID_IBaseFilter, pFilterVideoMixingRenderer.ppv())",
                        u"ConnectDirect(m_pGraphBuilder, pFilterRGB, pFilterVideoMixingRenderer)");
    } catch (int code) {
      return code;
    }
    return 0;
  }
  return AddInputRenderer(pFilterRGB);
}

int VendaroCore::AddInputRenderer(IBaseFilter* from) {
  const HRESULT hr = AddPreviewRenderer(from, u"pFilterVideoRenderer", u"Input Video Renderer",
                                        u"m_pGraphBuilder->AddFilter(pFilterVideoRenderer, L\"Input Video Renderer\")",
                                        u"Error connecting input preview renderer filter.");
  return FAILED(hr) ? hr : 0;
}

// Builds the input preview, then hangs a second branch for the output preview on the same tee, and
// sets the crossbar last. The order is fixed: the tee looked up by name is there only once
// SetupInputVideoPreview has added it.
int VendaroCore::SetupVideoPreview(IBaseFilter* pFilterSource) {
  const GUID* pguidCategory = &PIN_CATEGORY_CAPTURE;
  // The capture category is asked for only on the graph's own "SOURCE" filter; for a tape device
  // or another filter the pin is looked for without one.
  if (m_Config.videoinfo.videodevice == kTapeDevice || FindByName(u"SOURCE").get() != pFilterSource)
    pguidCategory = nullptr;
  HRESULT hr = SetupInputVideoPreview(pFilterSource, pguidCategory);
  // The int codes such as -103 are negative, so their top bit is set and FAILED catches them just
  // as it does a failing HRESULT.
  if (FAILED(hr)) {
    LogFailure(hr, u"SetupInputVideoPreview(pFilter, pguidCategory)");
    return -105;
  }
  ComPtr<IBaseFilter> pFilterTee;
  hr = m_pGraphBuilder->FindFilterByName(u"Video Tee", &pFilterTee.p());
  if (FAILED(hr)) return -105;

  // Without a usable source the tee already carries the preview picture.
  ComPtr<IBaseFilter> chain = pFilterTee;
  if (m_graphKind != kSourceGraph || m_videoSourceUsable) {
    hr = AddConversionBehindTee(pFilterTee, kOutputRGB, chain);
    if (FAILED(hr)) return hr;
  }
  hr = AddPreviewRenderer(chain, u"pFilterVideoRenderer", u"Output Video Renderer",
                          u"m_pGraphBuilder->AddFilter(pFilterVideoRenderer, L\"Output Video Renderer\")",
                          u"Error connecting output preview renderer filter.");
  if (FAILED(hr)) return hr;

  ComPtr<IBaseFilter> source;
  // Looked up afresh because pFilterSource need not be the capture filter, as the test on the
  // category above allows for.
  hr = m_pGraphBuilder->FindFilterByName(u"SOURCE", &source.p());
  if (FAILED(hr)) return hr;
  SetCrossbarRouting(m_pCaptureGraphBuilder, source, m_Config.videoinfo.crossbarInput, m_Config.audioCrossbarInput);
  return 0;
}

int VendaroCore::SetupAudioMeters(IBaseFilter* pFilter) { return SetupMeters(pFilter, nullptr); }

int VendaroCore::SetupEncoderAudioMeters(IBaseFilter* pFilter, IBaseFilter* pAudioEncoder) {
  return SetupMeters(pFilter, pAudioEncoder);
}

// Lays the sound path from the audio output of pFilter to a tee, and from there to the encoder, if
// one is given, and to the level monitor. The monitor in turn feeds one renderer for each metered
// channel. A null pAudioEncoder means meters only.
int VendaroCore::SetupMeters(IBaseFilter* pFilter, IBaseFilter* pAudioEncoder) {
  ComPtr<IPin> pPinAudio;
  HRESULT hr =
      m_pCaptureGraphBuilder->FindPin(pFilter, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0, &pPinAudio.p());
  if (FAILED(hr)) {
    LogFailure(hr, u"m_pCaptureGraphBuilder->FindPin(pFilter, PINDIR_OUTPUT, 0, &MEDIATYPE_Audio, 1, 0, &pPinAudio.p())");
    return -105;
  }
  ComPtr<IBaseFilter> pFilterTee;
  const int added = AddTee(u"Audio Tee", u"m_pGraphBuilder->AddFilter(pFilterTee, L\"Audio Tee\")", -105, pFilterTee);
  if (added) return added;
  hr = EnumerateFilterPins(m_pGraphBuilder, pPinAudio, pFilterTee);
  if (FAILED(hr)) {
    m_pGraphBuilder->RemoveFilter(pFilterTee);
    DisplayLog(u"Error connecting audio preview tee filter.");
    return hr;
  }
  // The encoder takes its tee output ahead of the monitor, so a later failure in the meters leaves
  // the encoder's branch connected.
  if (pAudioEncoder) {
    hr = ConnectDirect(m_pGraphBuilder, pFilterTee, pAudioEncoder);
    if (FAILED(hr)) {
      LogFailure(hr, u"ConnectDirect(m_pGraphBuilder, pFilterTee, pAudioEncoder)");
      return -115;
    }
  }
  ComPtr<IBaseFilter> pFilterAudioMonitor =
      AddOwnFilter(CreateInstance_AudioLevel, u"CreateInstance_AudioLevel(0, IID_IBaseFilter, pFilterAudioMonitor.ppv())",
                   u"Audio Monitor", u"m_pGraphBuilder->AddFilter(pFilterAudioMonitor, L\"Audio Monitor\")");
  if (!pFilterAudioMonitor) return -105;
  hr = ConnectDirect(m_pGraphBuilder, pFilterTee, pFilterAudioMonitor);
  if (FAILED(hr)) {
    m_pGraphBuilder->RemoveFilter(pFilterAudioMonitor);
    DisplayLog(u"Error connecting audio monitor filter.");
    return hr;
  }
  ComPtr<ryxds::IAudioLevel> level;
  // On failure level stays null, which ApplyMeterSettings passes over.
  pFilterAudioMonitor->QueryInterface(IID_IAudioLevel, level.ppv());

  ApplyMeterSettings(level, 0);
  hr = AddPreviewRenderer(pFilterAudioMonitor, u"pFilterRenderer", u"Meter Render",
                          u"m_pGraphBuilder->AddFilter(pFilterRenderer, L\"Meter Render\")",
                          u"Error connecting audio level meter renderer (left/mono) filter.");
  if (FAILED(hr)) return hr;
  // Any channel setting but 1 gets a second meter, whose renderer connects to a monitor output
  // still free after the first.
  if (m_Config.channels != 1) {
    ApplyMeterSettings(level, 1);
    hr = AddPreviewRenderer(pFilterAudioMonitor, u"pFilterRenderer2", u"Meter Render Right",
                            u"m_pGraphBuilder->AddFilter(pFilterRenderer2, L\"Meter Render Right\")",
                            u"Error connecting audio level meter renderer (right) filter.");
    if (FAILED(hr)) return hr;
  }
  return 0;
}

}  // namespace VDCore
