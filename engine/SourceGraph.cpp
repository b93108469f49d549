// The source graph: the capture devices with the input preview and the level meters, built in a
// video stage, an audio stage and the graph stream settings; a failed stage removes its filters
// by name and the build goes on.
#include <algorithm>
#include <vector>

#include "engine/VendaroCore.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/GraphFunctions.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/SystemClasses.h"

namespace VDCore {

namespace {

// As the video device this name counts as DV without a call to IsDvDevice; as the audio device it
// selects BuildTapeAudioPath, unless IsDvDevice already claims it.
constexpr char16_t kTapeDevice[] = u"Microsoft AV/C Tape Subunit Device";
constexpr REFERENCE_TIME kMaxGraphLatency = 1000000;  // 100 ms

}  // namespace

// Turns a failed HRESULT into a thrown int, which the catch blocks of the build stages receive as
// their result code. Call it only where such a catch encloses it. Without a call text the failure
// is thrown without a log line from here.
void VendaroCore::Check(HRESULT hr, int code, const char16_t* call) {
  if (SUCCEEDED(hr)) return;
  if (call) LogFailure(hr, call);
  throw code;
}

// The lookup's HRESULT is dropped on purpose: without a graph, or without a filter of that name,
// the result is an empty pointer, and that is what callers test.
ComPtr<IBaseFilter> VendaroCore::FindByName(const char16_t* name) {
  ComPtr<IBaseFilter> filter;
  if (m_pGraphBuilder) m_pGraphBuilder->FindFilterByName(name, &filter.p());
  return filter;
}

// BuildSourceGraph calls this before it stores its own reportErrors argument; the other way round,
// the reset would turn error reports back on.
int VendaroCore::ResetSessionState() {
  m_graphKind = kNoGraph;
  m_videoSourceUsable = m_videoIsDV = m_convertToYV12 = m_audioIsVideoDevice = false;
  m_reportErrors = true;
  m_timecodeSupported = m_burnInSupported = false;
  m_bitrateCheck.Reset();
  return 0;
}

// Makes the graph manager and the capture builder and ties them together. Two callers share it,
// and builderCall is only the text logged for them when the capture builder cannot be made.
HRESULT VendaroCore::CreateGraph(const char16_t* builderCall) {
  // A graph manager that cannot be made shows as SetFiltergraph's failure.
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_pGraphBuilder.ppv());
  HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                m_pCaptureGraphBuilder.ppv());
  if (FAILED(hr)) {
    LogFailure(hr, builderCall);
    return hr;
  }
  hr = m_pCaptureGraphBuilder->SetFiltergraph(m_pGraphBuilder);
  if (FAILED(hr)) LogFailure(hr, u"m_pCaptureGraphBuilder->SetFiltergraph(m_pGraphBuilder)");
  return hr;
}

// Probes the video device in a temporary graph, then builds the real one stage by stage. A failed
// stage does not fail the call: its code goes to videoResult or audioResult, which are written
// only on failure, so the caller has to initialise them. Apart from 0, the call returns -103 when
// the graph cannot be made, or the code with which the DV audio path ended the build.
HRESULT VendaroCore::BuildSourceGraph(bool reportErrors, int* videoResult, int* audioResult) {
  ResetSessionState();
  m_reportErrors = reportErrors;
  CoInitialize(nullptr);
  m_graphKind = kSourceGraph;
  const std::u16string videodevice = m_Config.videoinfo.videodevice;
  const std::u16string audiodevice = m_Config.audiodevice;
  const bool videoDeliversDV = m_Config.videoEnabled && IsDvDevice(videodevice);

  if (m_Config.videoEnabled) {
    // Both flags must be settled before the probe, which reads them to decide whether to set a
    // capture format and whether to insert the YV12 converter.
    m_videoIsDV = videoDeliversDV || videodevice == kTapeDevice;
    if (m_videoIsDV) m_convertToYV12 = true;
    m_videoSourceUsable = ProbeVideoSource() >= 0;
  }
  std::vector<std::u16string> videoNames;
  GetVideoDeviceNames(videoNames);
  // A device that appears in the video list has to be created from the video category even when it
  // serves as the audio source; BuildAudioPath reads this flag for that choice.
  m_audioIsVideoDevice = std::find(videoNames.begin(), videoNames.end(), audiodevice) != videoNames.end();

  // The probe leaves its graph standing, so it is torn down here before the real one is made.
  DestroyGraph();
  if (FAILED(CreateGraph(u"CoCreateInstance(CLSID_CaptureGraphBuilder2, 0, CLSCTX_INPROC_SERVER, "
                         u"IID_ICaptureGraphBuilder2, (void**)&m_pCaptureGraphBuilder)")))
    return -103;

  // Carries the current end of the video chain from stage to stage. It is emptied whenever the
  // video source is removed, so later stages see that there is nothing to connect to.
  ComPtr<IBaseFilter> pFilterSource;
  bool videoAdded = false;
  bool dvVideoFailed = false;
  if (m_Config.videoEnabled) {
    int failure = 0;
    videoAdded = BuildVideoStage(pFilterSource, failure);
    if (!videoAdded) {
      if (videoResult) *videoResult = failure;
      if (m_reportErrors) ReportError(failure);
      RemoveVideoSource();
      pFilterSource.Reset();
      dvVideoFailed = videoDeliversDV;
    }
  }

  const bool audioDeliversDV = m_Config.audioEnabled && IsDvDevice(audiodevice);
  const bool tapePath = m_Config.audioEnabled && !audioDeliversDV && audiodevice == kTapeDevice;
  // Only the ordinary path, including a session without audio, gets its preview here. The DV and
  // tape paths attach theirs later, once their own filters are in the graph. If the preview fails,
  // the emptied pFilterSource makes BuildAudioPath refuse a device shared with the video.
  if (!audioDeliversDV && !tapePath && videoAdded && FAILED(SetupVideoPreview(pFilterSource))) {
    if (m_reportErrors) ReportError(-114);
    RemoveVideoSource();
    pFilterSource.Reset();
  }
  if (m_Config.audioEnabled) {
    try {
      if (audioDeliversDV) {
        const int ended = BuildDvAudioPath(videoAdded, videoDeliversDV, pFilterSource);
        // A returned code ends the whole build, skipping the stream settings and the volume below.
        // A thrown code only costs the audio source, and the build goes on.
        if (ended) return ended;
      } else if (tapePath) {
        BuildTapeAudioPath(videoAdded, pFilterSource);
      } else {
        BuildAudioPath(pFilterSource);
      }
    } catch (int code) {
      if (audioResult) *audioResult = code;
      // A DV device whose video failed has been reported once already.
      if (m_reportErrors && !(audioDeliversDV && dvVideoFailed)) ReportError(code);
      RemoveAudioSource();
    }
  }

  // The stream settings are the last step on the graph. A failure is reported, if reports are on,
  // but what has been built stays.
  try {
    ComPtr<IAMGraphStreams> pGraphStreams;
    Check(m_pGraphBuilder->QueryInterface(IID_IAMGraphStreams, pGraphStreams.ppv()), -103,
          u"m_pGraphBuilder->QueryInterface(IID_IAMGraphStreams, pGraphStreams.ppv())");
    Check(pGraphStreams->SyncUsingStreamOffset(TRUE), -103, u"pGraphStreams->SyncUsingStreamOffset(TRUE)");
    Check(pGraphStreams->SetMaxGraphLatency(kMaxGraphLatency), -103, u"pGraphStreams->SetMaxGraphLatency(1000000)");
  } catch (int code) {
    if (m_reportErrors) ReportError(code);
  }
  if (m_Config.audioEnabled) SetAudioVolume(m_Config.inputVolume);
  return 0;
}

// Adds the capture device and whatever must follow it. On success pFilterSource is the filter the
// preview connects to: the device, its timecode reader or the DV decoder. On failure the code goes
// to failure and filters may remain in the graph, which the caller then removes by name.
bool VendaroCore::BuildVideoStage(ComPtr<IBaseFilter>& pFilterSource, int& failure) {
  const std::u16string& videodevice = m_Config.videoinfo.videodevice;
  try {
    if (videodevice.empty()) Check(E_FAIL, -118, u"videodevice.empty() ? E_FAIL : S_OK");
    Check(FilterInstance(CLSID_VideoInputDeviceCategory, videodevice, &pFilterSource.p()), -114);
    Check(m_pGraphBuilder->AddFilter(pFilterSource, u"SOURCE"), -114);
    // The capture format is left alone for DV devices, except the tape device, which counts as DV
    // in m_videoIsDV but still has its format set here.
    if (!m_videoIsDV || videodevice == kTapeDevice) {
      const int result = SetVideoCaptureFormat();
      if (result < 0) throw result;
    }
    // A device without a plug-in that serves it is captured without timecode.
    ComPtr<IBaseFilter> pFilterReader;
    if (SUCCEEDED(AttachTimecodeReader(pFilterSource, &pFilterReader.p())) && pFilterReader)
      pFilterSource = pFilterReader;
    if (IsDvDevice(videodevice)) {
      // pFilterSource may be the timecode reader by now, so two pin names are tried and only the
      // second miss counts. The probe attaches no reader and asks for "1" alone.
      ComPtr<IPin> pOutSource;
      if (FAILED(pFilterSource->FindPin(u"Output", &pOutSource.p())))
        Check(pFilterSource->FindPin(u"1", &pOutSource.p()), -102, u"pFilterSource->FindPin(L\"1\", &pOutSource.p())");
      pFilterSource = AddDvDecoderChain(pOutSource);
    }
    return true;
  } catch (int code) {
    failure = code;
    return false;
  }
}

// Adds a splitter or demuxer behind pOutSource, always under the name "dvSplit", by which
// BuildDvAudioPath finds it again. The video chain passes connectChecked as true and so fails with
// code on a refused connection; both audio paths pass false.
ComPtr<IBaseFilter> VendaroCore::AddDvSplitter(IPin* pOutSource, REFCLSID clsid, const char16_t* createCall, int code,
                                               bool connectChecked) {
  ComPtr<IBaseFilter> pFilterDVSplitter;
  Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, IID_IBaseFilter, pFilterDVSplitter.ppv()), code, createCall);
  m_pGraphBuilder->AddFilter(pFilterDVSplitter, u"dvSplit");
  ComPtr<IPin> pPinSplitterIn;
  // Asks for the first input pin that is not yet connected; the filter was added beforehand
  // because the graph can connect only filters it contains.
  Check(m_pCaptureGraphBuilder->FindPin(pFilterDVSplitter, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &pPinSplitterIn.p()),
        code, u"m_pCaptureGraphBuilder->FindPin(pFilterDVSplitter, PINDIR_INPUT, 0, 0, TRUE, 0, &pPinSplitterIn.p())");
  const HRESULT connected = m_pGraphBuilder->Connect(pOutSource, pPinSplitterIn);
  if (connectChecked) Check(connected, code, u"m_pGraphBuilder->Connect(pOutSource, pPinSplitterIn)");
  return pFilterDVSplitter;
}

// Builds splitter and decoder behind a DV pin and returns the decoder as the new end of the chain;
// the probe and the real build share it. The splitter stays reachable by name for the audio. The
// thrown code tells the steps apart: -104 for the splitter, -105 for joining it to the decoder,
// -102 for the rest.
ComPtr<IBaseFilter> VendaroCore::AddDvDecoderChain(IPin* pOutSource) {
  ComPtr<IBaseFilter> pFilterDVSplitter = AddDvSplitter(
      pOutSource, CLSID_DVSplitter,
      u"CoCreateInstance(CLSID_DVSplitter, 0, CLSCTX_INPROC, IID_IBaseFilter, pFilterDVSplitter.ppv())", -104, true);
  ComPtr<IBaseFilter> pFilterDVDecoder;
  Check(CoCreateInstance(CLSID_DVVideoCodec, nullptr, CLSCTX_INPROC, IID_IBaseFilter, pFilterDVDecoder.ppv()), -102,
        u"CoCreateInstance(CLSID_DVVideoCodec, NULL, CLSCTX_INPROC, IID_IBaseFilter, pFilterDVDecoder.ppv())");
  Check(m_pGraphBuilder->AddFilter(pFilterDVDecoder, u"DV Video Decoder"), -102,
        u"m_pGraphBuilder->AddFilter(pFilterDVDecoder, L\"DV Video Decoder\")");
  Check(ConnectDirect(m_pGraphBuilder, pFilterDVSplitter, pFilterDVDecoder), -105,
        u"ConnectDirect(m_pGraphBuilder, pFilterDVSplitter, pFilterDVDecoder)");
  Check(ChangeDVSize(), -102, u"ChangeDVSize()");
  return pFilterDVDecoder;
}

// Takes the sound out of a DV stream and passes it through a resampler to the level meters, then
// builds the preview. Failures leave in two ways: a thrown code makes the caller remove the audio
// source, while a nonzero return value stops the build.
int VendaroCore::BuildDvAudioPath(bool videoAdded, bool videoDeliversDV, IBaseFilter* pFilterSource) {
  const std::u16string& audiodevice = m_Config.audiodevice;
  ComPtr<IBaseFilter> pFilterSrcAudio;
  // With DV video the stream has already been split by the video stage, so its splitter is reused.
  // Otherwise the device is opened here and gets a splitter of its own.
  if (m_Config.videoEnabled && videoDeliversDV) {
    Check(m_pGraphBuilder->FindFilterByName(u"dvSplit", &pFilterSrcAudio.p()), -104,
          u"m_pGraphBuilder->FindFilterByName(L\"dvSplit\", &pFilterSrcAudio.p())");
  } else {
    ComPtr<IBaseFilter> pFilterAudio;
    Check(FilterInstance(CLSID_VideoInputDeviceCategory, audiodevice, &pFilterAudio.p()), -115,
          u"FilterInstance(CLSID_VideoInputDeviceCategory, audiodevice, pFilterAudio.p())");
    Check(m_pGraphBuilder->AddFilter(pFilterAudio, u"AUDIO SOURCE"), -115,
          u"m_pGraphBuilder->AddFilter(pFilterAudio, L\"AUDIO SOURCE\")");
    ComPtr<IPin> pPinSourceOut;
    // The index counts from 0, so 1 asks for the second unconnected output pin.
    Check(m_pCaptureGraphBuilder->FindPin(pFilterAudio, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 1, &pPinSourceOut.p()),
          -104, u"m_pCaptureGraphBuilder->FindPin(pFilterAudio, PINDIR_OUTPUT, 0, 0, TRUE, 1, &pPinSourceOut.p())");
    pFilterSrcAudio = AddDvSplitter(
        pPinSourceOut, CLSID_DVSplitter,
        u"CoCreateInstance(CLSID_DVSplitter, 0, CLSCTX_INPROC, IID_IBaseFilter, pFilterDVSplitter.ppv())", -104, false);
  }

  // Failures of the resampler end the whole build.
  ComPtr<IBaseFilter> pFilterSourceAudio;
  HRESULT hr = FixSampleRateCreateInstance(nullptr, IID_IBaseFilter, pFilterSourceAudio.ppv());
  if (FAILED(hr)) {
    LogFailure(hr, u"FixSampleRateCreateInstance(0, IID_IBaseFilter, pFilterSourceAudio.ppv())");
    return -109;
  }
  hr = m_pGraphBuilder->AddFilter(pFilterSourceAudio, u"Audio Resampler");
  if (FAILED(hr)) {
    LogFailure(hr, u"m_pGraphBuilder->AddFilter(pFilterSourceAudio, L\"Audio Resampler\")");
    return -109;
  }
  hr = ConfigureAudioResampler();
  if (FAILED(hr)) {
    LogFailure(hr, u"ConfigureAudioResampler()");
    return -109;
  }
  hr = ConnectDirect(m_pGraphBuilder, pFilterSrcAudio, pFilterSourceAudio);
  if (FAILED(hr)) {
    LogFailure(hr, u"ConnectDirect(m_pGraphBuilder, pFilterSrcAudio, pFilterSourceAudio)");
    return -104;
  }

  if (FAILED(SetupAudioMeters(pFilterSourceAudio))) throw -115;
  // BuildSourceGraph skipped the preview for this path. With DV video it starts at the decoder,
  // looked up by name; otherwise at the end of the video chain that was passed in.
  if (videoAdded) {
    if (videoDeliversDV) {
      ComPtr<IBaseFilter> pFilterDVDecoder;
      Check(m_pGraphBuilder->FindFilterByName(u"DV Video Decoder", &pFilterDVDecoder.p()), -102,
            u"m_pGraphBuilder->FindFilterByName(L\"DV Video Decoder\", &pFilterDVDecoder.p())");
      m_convertToYV12 = true;
      SetupVideoPreview(pFilterDVDecoder);
    } else {
      Check(SetupVideoPreview(pFilterSource), -114, u"SetupVideoPreview(pFilterSource)");
    }
  }
  return 0;
}

// The tape's sound comes through the video source, so this path needs one: a null pFilterSource,
// after a failed or disabled video stage, becomes E_POINTER and is thrown as -121. The demuxer
// takes the place of the DV splitter, and the preview connects to it.
void VendaroCore::BuildTapeAudioPath(bool videoAdded, IBaseFilter* pFilterSource) {
  ComPtr<IPin> pPinSourceOut;
  Check(pFilterSource ? m_pCaptureGraphBuilder->FindPin(pFilterSource, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0,
                                                        &pPinSourceOut.p())
                      : E_POINTER,
        -121, u"m_pCaptureGraphBuilder->FindPin(pFilterSource, PINDIR_OUTPUT, 0, 0, TRUE, 0, &pPinSourceOut.p())");
  ComPtr<IBaseFilter> pFilterDemuxer = AddDvSplitter(
      pPinSourceOut, CLSID_CineFormDemuxer,
      u"CoCreateInstance(CLSID_CineFormDemuxer, 0, CLSCTX_INPROC, IID_IBaseFilter, pFilterDVSplitter.ppv())", -121,
      false);
  if (videoAdded) {
    m_convertToYV12 = true;
    SetupVideoPreview(pFilterDemuxer);
  }
}

void VendaroCore::BuildAudioPath(IBaseFilter* pFilterSource) {
  const std::u16string& audiodevice = m_Config.audiodevice;
  if (audiodevice.empty()) Check(E_FAIL, -119, u"audiodevice.empty() ? E_FAIL : S_OK");
  ComPtr<IBaseFilter> pFilterAudio;
  // One device for picture and sound is used through the filter the video stage left, not opened a
  // second time. If that stage failed there is no filter, and the audio fails with -115.
  if (m_Config.videoEnabled && audiodevice == m_Config.videoinfo.videodevice) {
    if (!pFilterSource) throw -115;
    pFilterAudio = pFilterSource;
  } else {
    Check(FilterInstance(m_audioIsVideoDevice ? CLSID_VideoInputDeviceCategory : CLSID_AudioInputDeviceCategory,
                         audiodevice, &pFilterAudio.p()),
          -115);
    Check(m_pGraphBuilder->AddFilter(pFilterAudio, u"AUDIO SOURCE"), -115);
  }
  // Anything but 1 is treated as stereo, so a setting of 0 or 6 asks for 2 channels.
  const int channels = m_Config.channels == 1 ? 1 : 2;
  // A device that refuses the format is not an error: a resampler is put behind it and becomes the
  // filter the meters connect to. Only a negative result from adding it ends the audio stage.
  if (FAILED(SetAudioCaptureFormat(m_pCaptureGraphBuilder, pFilterAudio, channels, m_Config.sampleRate, 16))) {
    IBaseFilter* pAudioResampler = nullptr;
    const int result =
        AddAudioResampler(audiodevice, pFilterAudio, channels, m_Config.sampleRate, &pAudioResampler, false);
    if (result < 0) throw result;
    pFilterAudio = pAudioResampler;
    DisplayLog(
        u"Audio source does not support the selected sample rate and/or channels. Re-sampling the audio to desired "
        u"setting.");
  }
  if (FAILED(SetupAudioMeters(pFilterAudio))) throw -115;
}

// Works after a failure at any point of the stage, because a filter that was never added is simply
// not found and is skipped.
int VendaroCore::RemoveVideoSource() {
  for (const char16_t* name : {u"Video Tee", u"SOURCE"})
    if (ComPtr<IBaseFilter> filter = FindByName(name)) RemoveAndDisconnectFilter(m_pGraphBuilder, filter);
  return 0;
}

// Sound that comes from the video device runs through "SOURCE", which this leaves in place, so the
// picture survives a failed audio stage.
int VendaroCore::RemoveAudioSource() {
  if (ComPtr<IBaseFilter> filter = FindByName(u"AUDIO SOURCE")) RemoveAndDisconnectFilter(m_pGraphBuilder, filter);
  return 0;
}

// Tries the video chain up to a renderer in a graph of its own: device, DV decoder if needed, YV12
// converter if needed, RGB converter, renderer. The caller looks only at the sign of the result to
// set m_videoSourceUsable and builds the real graph either way. The graph is left for the caller
// to destroy.
int VendaroCore::ProbeVideoSource() {
  DestroyGraph();
  if (FAILED(CreateGraph(u"CoCreateInstance(CLSID_CaptureGraphBuilder2, NULL, CLSCTX_INPROC_SERVER, "
                         u"IID_ICaptureGraphBuilder2, (void**)&m_pCaptureGraphBuilder)")))
    return -103;
  const std::u16string& videodevice = m_Config.videoinfo.videodevice;
  ComPtr<IBaseFilter> pFilterSource;
  // A device that is not there is judged by the real build.
  if (FAILED(FilterInstance(CLSID_VideoInputDeviceCategory, videodevice, &pFilterSource.p())) ||
      FAILED(m_pGraphBuilder->AddFilter(pFilterSource, u"SOURCE")))
    return 0;
  try {
    if (!m_videoIsDV) {
      const int result = SetVideoCaptureFormat();
      // The result serves as both status and thrown code, so the probe returns exactly what
      // SetVideoCaptureFormat gave; zero and positive values pass.
      Check(result, result, u"SetVideoCaptureFormat()");
    }
    const bool dv = IsDvDevice(videodevice);
    if (dv) {
      ComPtr<IPin> pOutSource;
      Check(pFilterSource->FindPin(u"1", &pOutSource.p()), -102, u"pFilterSource->FindPin(L\"1\", &pOutSource.p())");
      pFilterSource = AddDvDecoderChain(pOutSource);
    }
    if (m_convertToYV12) {
      ComPtr<IBaseFilter> pFilterYUV12 =
          AddOwnFilter(CreateInstance_YUV12, u"CreateInstance_YUV12(NULL, IID_IBaseFilter, pFilterYUV12.ppv())",
                       u"YV12", u"m_pGraphBuilder->AddFilter(pFilterYUV12, L\"YV12\")");
      if (!pFilterYUV12) throw -105;
      // The capture pin category is asked for only when the source is the device itself; behind
      // the DV decoder no category is given.
      const HRESULT hr = ConnectWithCategory(m_pCaptureGraphBuilder, pFilterSource, pFilterYUV12,
                                             dv ? nullptr : &PIN_CATEGORY_CAPTURE);
      if (FAILED(hr)) {
        m_pGraphBuilder->RemoveFilter(pFilterYUV12);
        // A failed HRESULT is negative as an int, so throwing it unchanged still reads as a failed
        // probe in the caller.
        throw static_cast<int>(hr);
      }
      pFilterSource = pFilterYUV12;
    }
    ComPtr<IBaseFilter> pFilterRGB = AddOwnFilter(
        CreateInstance_YUV12Conversion, u"CreateInstance_YUV12Conversion(NULL, IID_IBaseFilter, pFilterRGB.ppv())",
        u"Input RGB", u"m_pGraphBuilder->AddFilter(pFilterRGB, L\"Input RGB\")");
    if (!pFilterRGB) throw -105;
    const HRESULT hr = ConnectDirect(m_pGraphBuilder, pFilterSource, pFilterRGB);
    if (FAILED(hr)) {
      m_pGraphBuilder->RemoveFilter(pFilterRGB);
      throw static_cast<int>(hr);
    }
    pFilterSource = pFilterRGB;

    ComPtr<IBaseFilter> pFilterVideoMixingRenderer = AddMixingRenderer(
        pFilterSource,
        u"CoCreateInstance(CLSID_VideoMixingRenderer, NULL, CLSCTX_INPROC, IID_IBaseFilter, "
        u"pFilterVideoMixingRenderer.ppv())",
        u"ConnectDirect(m_pGraphBuilder, pFilterSource, pFilterVideoMixingRenderer)");
    ComPtr<IBasicVideo> pBasicVideo;
    Check(pFilterVideoMixingRenderer->QueryInterface(IID_IBasicVideo, pBasicVideo.ppv()), -105,
          u"pFilterVideoMixingRenderer->QueryInterface(IID_IBasicVideo, pBasicVideo.ppv())");
    // Each side falls back on its own: a width of 640 with a height of 0 gives 640 x 240. The
    // source rectangle has to fit inside the picture, so setting it tests whether the connected
    // format is large enough.
    const LONG w = m_Config.videoinfo.captureWidth ? m_Config.videoinfo.captureWidth : 320;
    const LONG h = m_Config.videoinfo.captureHeight ? m_Config.videoinfo.captureHeight : 240;
    Check(pBasicVideo->SetSourcePosition(0, 0, w, h), -105, u"pBasicVideo->SetSourcePosition(0, 0, w, h)");
  } catch (int code) {
    return code;
  }
  return 0;
}

}  // namespace VDCore
