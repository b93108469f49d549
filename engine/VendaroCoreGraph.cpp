// Running a built graph: the start, the monitoring loop with the commands it serves while the
// graph runs, the graph events it reacts to, the encoding stop and the teardown.
#include <chrono>
#include <optional>
#include <thread>

#include "engine/CaptureStopTime.h"
#include "engine/TextConversion.h"
#include "engine/VendaroCore.h"
#include "media/encoders/IVP62Pyrel8E2.h"
#include "platform/com/Guid.h"
#include "profile/ProfileCodes.h"

namespace VDCore {

namespace {

// What the loop makes of the graph's events.
enum LoopCode : int32_t {
  kNothing = -1,
  kDeviceLost = 0,
  kDeviceAttached = 1,
  kMuxQueueFull = 2,
  kWrongTimestamp = 4,
  kH264InternalError = 5,
};

// The capture pins reach a stop time at once; a device that hangs is stopped with the graph.
constexpr DWORD kCaptureStopWaitMs = 2000;
constexpr LONG EC_MUX_QUEUE_FULL = 0x8001;
constexpr LONG EC_WRONG_SAMPLE_TIMESTAMP = 0x8003;
constexpr LONG EC_H264_INTERNAL_ERROR = 0x8004;

constexpr int32_t kNoEncoder = -101;
constexpr DWORD kRunWaitMs = 5000;
constexpr auto kRoundTime = std::chrono::milliseconds(1000);

// The H.264 encoder filter's settings interface; the filter answers it once it is in the graph.
constexpr IID IID_IH264Compressor = GuidFromText("{0D4E08E2-45A2-11DC-8314-0800200C9A66}");

int32_t LoopCodeOf(LONG event, LONG_PTR param2) {
  switch (event) {
    case EC_DEVICE_LOST:
      return param2 == 0 ? kDeviceLost : kDeviceAttached;
    case EC_MUX_QUEUE_FULL:
      return kMuxQueueFull;
    case EC_WRONG_SAMPLE_TIMESTAMP:
      return kWrongTimestamp;
    case EC_H264_INTERNAL_ERROR:
      return kH264InternalError;
    default:
      return kNothing;
  }
}

}  // namespace

void VendaroCore::SetGraph(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, int32_t kind) {
  m_pGraphBuilder = graph;
  m_pCaptureGraphBuilder = builder;
  m_graphKind = kind;
  m_monitorRounds = 0;
}

HRESULT VendaroCore::RunGraph() {
  const HRESULT result = RunFilterGraph();
  if (result < 0) {
    if (m_reportErrors) ReportError(result);
    SendEvent(u"DShowEvent", u"Graph.Run.Failed");
    return result;
  }
  SendEvent(u"DShowEvent", u"Graph.Run.Success");
  if (m_graphKind == kEncodingGraph && m_Config.videoinfo.autoAdjust.enabled) StartAutoAdjust();
  MonitorLoop();
  return result;
}

HRESULT VendaroCore::RunFilterGraph() {
  if (!m_pGraphBuilder) return E_FAIL;
  ComPtr<IMediaControl> control;
  HRESULT hr = m_pGraphBuilder->QueryInterface(&control.p());
  if (FAILED(hr)) return hr;
  hr = control->Run();
  if (hr != S_FALSE) return hr;
  OAFilterState state = State_Stopped;
  // A graph still not running after the wait (or still on its way there) counts as started
  // (positive).
  if (control->GetState(kRunWaitMs, &state) != S_OK || state != State_Running) return S_FALSE;
  return S_OK;
}

HRESULT VendaroCore::MonitorLoop() {
  for (;;) {
    const auto roundEnd = std::chrono::steady_clock::now() + kRoundTime;
    if (m_graphKind == kEncodingGraph) CollectStatistics();
    std::optional<HRESULT> ended;
    switch (PollGraphEvent()) {
      case kDeviceLost:
        // Previews of a source graph live through a lost device.
        if (m_graphKind != kEncodingGraph) break;
        DisplayLog(u"Problem capturing audio/video data. Stopping encoding process.");
        return StopOnGraphEvent(0, u"Graph.Stopped.DeviceLost");
      case kDeviceAttached:
        // The graph keeps running: the window decides what to do.
        SendEvent(u"DShowEvent", u"Graph.Stopped.Attached");
        return S_OK;
      case kWrongTimestamp:
        return StopOnGraphEvent(-136, u"Graph.Stopped.WrongSampleTimestamp");
      case kH264InternalError:
        return StopOnGraphEvent(-137, u"Graph.Stopped.H264InternalError");
      case kMuxQueueFull: {
        DisplayLog(u"Unexpected error encountered in encoding process.");
        // A session that cannot start again ends as a failed start does.
        const HRESULT restarted = RestartGraph();
        if (restarted < 0) ended = StopOnGraphEvent(restarted, u"Graph.Run.Failed");
        break;
      }
      default:
        break;
    }
    if (!ended && m_graphKind == kEncodingGraph) ended = RunPeriodicChecks();
    if (ended) return *ended;
    ++m_monitorRounds;
    // The rest of the round's second: asleep until a command comes, served as it comes.
    for (auto now = std::chrono::steady_clock::now(); now < roundEnd; now = std::chrono::steady_clock::now()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(roundEnd - now);
      DWORD code = 0;
      if (!WaitForRequest(static_cast<DWORD>(left.count()), &code)) continue;
      if (!ServeLoopCommand(code)) return E_FAIL;
    }
  }
}

HRESULT VendaroCore::StopOnGraphEvent(LONG error, const char16_t* cause) {
  if (error) ReportError(error);
  const HRESULT result = StopEncoding();
  SendEvent(u"DShowEvent", cause);
  return result;
}

int32_t VendaroCore::PollGraphEvent() {
  if (!m_pGraphBuilder) return kNothing;
  ComPtr<IMediaEventEx> events;
  if (FAILED(m_pGraphBuilder->QueryInterface(&events.p()))) return kNothing;
  int32_t last = kNothing;
  LONG event = 0;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  while (events->GetEvent(&event, &param1, &param2, 0) == S_OK) {
    const int32_t code = LoopCodeOf(event, param2);
    if (code != kNothing) last = code;
    events->FreeEventParams(event, param1, param2);
  }
  return last;
}

bool VendaroCore::ServeLoopCommand(DWORD code) {
  switch (code) {
    case kStop:
    case kShutdown:
      return false;
    case kSelectPreview: {
      // The caller's value may be gone once it has its answer: read it first.
      const auto* index = static_cast<const int32_t*>(GetRequestData());
      const int32_t stream = index ? *index : 0;
      Reply(S_OK);
      if (index) SelectPreviewStream(stream);
      return true;
    }
    case kDVRStart: {
      const auto* settings = static_cast<const DVRSettings*>(GetRequestData());
      if (!settings) {
        Reply(E_POINTER);
        return true;
      }
      StoreDVRSettings(*settings);
      ApplyDVRSettings();
      m_OutputManager.SetDVR(true);
      Reply(S_OK);
      return true;
    }
    case kDVRStop:
      m_OutputManager.SetDVR(false);
      Reply(S_OK);
      return true;
    case kAutoAdjust: {
      const auto* command = static_cast<const AutoAdjustCommand*>(GetRequestData());
      if (!command) {
        Reply(E_POINTER);
        return true;
      }
      {
        ryxcommon::OS::Lock guard(&m_configLock);
        SetAutoAdjustSettings(m_Config, *command);
      }
      ApplyAutoAdjustSettings();
      Reply(S_OK);
      return true;
    }
    default:
      Reply(E_UNEXPECTED);
      return true;
  }
}

int32_t VendaroCore::SelectPreviewStream(int32_t index) {
  ComPtr<IBaseFilter> encoder;
  HRESULT hr = S_OK;
  switch (m_Config.videoinfo.videoCodec) {
    case kVideoFormatH264: {
      hr = m_pGraphBuilder ? m_pGraphBuilder->FindFilterByName(u"H264 Compressor", &encoder.p()) : E_FAIL;
      if (FAILED(hr)) {
        LogFailure(hr, u"m_pGraphBuilder->FindFilterByName(L\"H264 Compressor\", &pFilterH264.p())");
        return kNoEncoder;
      }
      ComPtr<ryxds::IH264Compressor> settings;
      hr = encoder->QueryInterface(IID_IH264Compressor, settings.ppv());
      if (FAILED(hr)) {
        LogFailure(hr, u"pFilterH264->QueryInterface(__uuidof(IH264Compressor), pH264Interface.ppv())");
        return kNoEncoder;
      }
      // An index beyond the encoder's outputs is refused by the filter and changes nothing.
      settings->set_PreviewStream(index);
      return 0;
    }
    case kVideoFormatVP6: {
      hr = m_pGraphBuilder ? m_pGraphBuilder->FindFilterByName(u"VP62_PY8 Compressor", &encoder.p()) : E_FAIL;
      if (FAILED(hr)) {
        LogFailure(hr, u"m_pGraphBuilder->FindFilterByName(L\"VP62_PY8 Compressor\", &pFilterVP6.p())");
        return kNoEncoder;
      }
      ComPtr<ryxds::IVP62Pyrel8E2> settings;
      hr = encoder->QueryInterface(ryxds::IID_IVP62Pyrel8E, settings.ppv());
      if (FAILED(hr)) {
        LogFailure(hr, u"pFilterVP6->QueryInterface(__uuidof(IVP62Pyrel8E), pVP6Interface.ppv())");
        return kNoEncoder;
      }
      // An index beyond the encoder's outputs is refused by the filter and changes nothing.
      settings->SetPreviewStream(index);
      return 0;
    }
    default:
      return 0;
  }
}

void VendaroCore::StoreDVRSettings(const DVRSettings& settings) {
  ryxcommon::OS::Lock guard(&m_configLock);
  DVRSettings& stored = m_Config.dvr;
  stored.startNow = settings.startNow;
  stored.stopNow = settings.stopNow;
  stored.startRec = settings.startRec;
  stored.stopRec = settings.stopRec;
  stored.begOffset = settings.begOffset;
  stored.endOffset = settings.endOffset;
  stored.maxLen = settings.maxLen;
  stored.append = settings.append;
  m_Config.dvrEnabled = true;
}

void VendaroCore::ApplyDVRSettings() {
  publish::DVRSettings request;
  {
    ryxcommon::OS::Lock guard(&m_configLock);
    const DVRSettings& stored = m_Config.dvr;
    request.enabled = m_Config.dvrEnabled;
    request.startNow = stored.startNow;
    request.stopNow = stored.stopNow;
    request.startTime = stored.startRec;
    request.stopTime = stored.stopRec;
    request.begOffset = static_cast<uint32_t>(stored.begOffset);
    request.endOffset = static_cast<uint32_t>(stored.endOffset);
    request.maxLen = stored.maxLen;
    request.append = stored.append;
  }
  m_OutputManager.SetDVRSettings(request);
}

HRESULT VendaroCore::StopFilterGraph() {
  // The worker changes the encoders: it ends before they stop.
  m_autoAdjust.Stop();
  if (!m_pGraphBuilder) return E_FAIL;
  ComPtr<IMediaControl> control;
  const HRESULT hr = m_pGraphBuilder->QueryInterface(&control.p());
  if (FAILED(hr)) return hr;
  // Every capture chain ends at the same moment, with what it captured until then, before the
  // graph's stop pauses the encoders: the tracks then end together.
  StopCaptureAtOneTime(m_pGraphBuilder, kCaptureStopWaitMs);
  return control->Stop();
}

HRESULT VendaroCore::DestroyGraph() {
  if (!m_pGraphBuilder) return E_FAIL;
  StopEncoding();
  m_pGraphBuilder->Abort();
  ComPtr<IEnumFilters> filters;
  if (SUCCEEDED(m_pGraphBuilder->EnumFilters(&filters.p()))) {
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, &filter.p(), nullptr) == S_OK) {
      // A filter the graph will not let go would otherwise come back for ever.
      if (FAILED(m_pGraphBuilder->RemoveFilter(filter))) break;
      filters->Reset();
    }
  }
  m_pCaptureGraphBuilder.Reset();
  m_pGraphBuilder.Reset();
  // Under the handlers' lock: the device-timecode callback may read the list right now.
  UseTimecodeHandlers([this](TimecodeHandlerList*) { m_timecodeHandlers.clear(); });
  return S_OK;
}

}  // namespace VDCore
