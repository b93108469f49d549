// The encoding graph's skeleton: the graph kept or made anew, the stages in their order, the
// multiplexers and the graph latency.
#include "engine/EncodingGraph.h"

#include "engine/MuxLookup.h"
#include "engine/VendaroCore.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/IAllocatorConfig.h"
#include "platform/dshow/Guids.h"
#include "platform/win32/WideFormat.h"

namespace VDCore {

namespace {

constexpr char16_t kTapeDevice[] = u"Microsoft AV/C Tape Subunit Device";
constexpr double kVideoQueueLimit = 30.0;
constexpr REFERENCE_TIME kMaxGraphLatency = 1000000;  // 100 ms
// Bits of muxFlags, tested separately in AddMultiplexers.
constexpr BYTE kClockOffset = 0x01;
constexpr BYTE kClockReference = 0x02;

}  // namespace

// The two enable flags and the device names are copied, so one build keeps the same choices
// throughout. Other settings are read from the engine's configuration when a step needs them.
EncodingGraph::EncodingGraph(VendaroCore& core)
    : m_core(core),
      m_entries(core.m_encodingGraphEntries),
      m_videoEnabled(core.m_Config.videoEnabled),
      m_audioEnabled(core.m_Config.audioEnabled),
      m_videodevice(core.m_Config.videoinfo.videodevice),
      m_audiodevice(core.m_Config.audiodevice) {}

// The order carries data between the steps. The output count sizes the multiplexer list, which
// must be filled before BuildAudioChain fans the encoder out to it. The video source comes before
// the audio chain, because audio may be taken from the same capture filter or DV splitter. Steps
// report failure by throwing an int, which ends the build at once; other exception types pass
// through to the caller.
int EncodingGraph::Build() {
  m_core.m_reportErrors = true;
  try {
    PrepareGraph();
    m_nStreams = OutputCount(m_core.m_Config);
    if (m_audioEnabled) AddAudioEncoder();
    AddMultiplexers();
    if (m_dvPair)
      AddDvPairVideoSource();
    else
      FindVideoSource();
    if (m_audioEnabled) BuildAudioChain();
    ConfigureLatency();
    if (m_videoSourcePresent) BuildVideoChain();
    BindOutputs();
    ConfigureServers();
  } catch (int code) {
    return code;
  }
  return 0;
}

// Either starts a new graph or strips the present one down to its sources, so that Build can
// attach fresh chains in both cases.
void EncodingGraph::PrepareGraph() {
  if (m_videoEnabled) m_core.m_videoIsDV = IsDvDevice(m_videodevice) || m_videodevice == kTapeDevice;
  // The pair test looks at the device names alone, not at whether video or audio is enabled. A
  // tape pair also gets a new graph below but leaves m_dvPair false unless IsDvDevice accepts both
  // names, so Build then goes through FindVideoSource.
  m_dvPair = IsDvDevice(m_videodevice) && IsDvDevice(m_audiodevice);
  const bool tapePair = m_videodevice == kTapeDevice && m_audiodevice == kTapeDevice;
  // Without a source graph there is nothing to keep either.
  if (m_dvPair || tapePair || !m_core.m_pGraphBuilder) {
    m_core.DestroyGraph();
    m_core.m_graphKind = VendaroCore::kEncodingGraph;
    if (FAILED(m_core.CreateGraph(u"CoCreateInstance(CLSID_CaptureGraphBuilder2, 0, CLSCTX_INPROC_SERVER, "
                                  u"IID_ICaptureGraphBuilder2, (void**)&m_pCaptureGraphBuilder)")))
      throw -103;
    return;
  }
  m_core.m_graphKind = VendaroCore::kEncodingGraph;
  const struct {
    const char16_t* name;
    const char16_t* call;
  } sources[] = {
      {u"SOURCE", u"RemoveFiltersDownstreamFromSources(m_pGraphBuilder, pFilterVideoSource)"},
      {u"AUDIO SOURCE", u"RemoveFiltersDownstreamFromSources(m_pGraphBuilder, pFilterAudioSource)"},
  };
  // The capture filters stay in the graph and what hangs behind them is removed. A source that is
  // not there is skipped, and a failed removal is logged without ending the build.
  for (const auto& source : sources) {
    ComPtr<IBaseFilter> filter = m_core.FindByName(source.name);
    if (!filter) continue;
    const HRESULT hr = m_entries.removeDownstream(m_core.m_pGraphBuilder, filter);
    if (FAILED(hr)) m_core.DisplayLog(FormatUtf16(u"Failed with error %x:", static_cast<unsigned>(hr)) + source.call);
  }
}

// Creates one multiplexer per output and sets its queues and time options before anything is
// connected to it. The filters are kept in output order, so position i in the list belongs to
// output i.
void EncodingGraph::AddMultiplexers() {
  IGraphBuilder* graph = m_core.m_pGraphBuilder;
  const double audioQueueLimit = m_core.GetAudioQueueLimit();
  const MuxBufferOptions& options = m_core.m_Config.muxOptions;
  m_pFlvMuxFilters.resize(static_cast<size_t>(m_nStreams));
  for (int index = 0; index < m_nStreams; ++index) {
    ComPtr<IBaseFilter>& mux = m_pFlvMuxFilters[static_cast<size_t>(index)];
    const std::u16string strMuxerName = GetMuxNameByIndex(index);
    m_core.Check(m_entries.mux(nullptr, IID_IBaseFilter, mux.ppv()), -108,
                 u"FlvMuxCreateInstance(0, IID_IBaseFilter, pFlvMuxFilters[index].ppv())");
    m_core.Check(graph->AddFilter(mux, strMuxerName.c_str()), -108,
                 u"m_pGraphBuilder->AddFilter(pFlvMuxFilters[index], strMuxerName.c_str())");

    // Both inputs queue without a limit of buffers; the queue limits below bound them in time.
    const struct {
      const char16_t* pin;
      const char16_t* findCall;
      const char16_t* queryCall;
      const char16_t* growCall;
    } inputs[] = {
        {u"video", u"pFlvMuxFilters[index]->FindPin(L\"video\", &pPinMuxVideo.p())",
         u"pPinMuxVideo->QueryInterface(__uuidof(IAllocatorConfig), pAllocatorConfig.ppv())",
         u"pAllocatorConfig->SetAutoGrow(true)"},
        {u"audio", u"pFlvMuxFilters[index]->FindPin(L\"audio\", &pPinMuxOutAudio.p())",
         u"pPinMuxOutAudio->QueryInterface(__uuidof(IAllocatorConfig), pAllocatorConfigAudio.ppv())",
         u"pAllocatorConfigAudio->SetAutoGrow(true)"},
    };
    // Both inputs take the same three steps; the table differs in the pin name and in the call
    // texts, which are logged when a step fails.
    for (const auto& input : inputs) {
      ComPtr<IPin> pin;
      m_core.Check(mux->FindPin(input.pin, &pin.p()), -108, input.findCall);
      ComPtr<RyxFlvSDK::IAllocatorConfig> allocator;
      m_core.Check(pin->QueryInterface(uuidof<RyxFlvSDK::IAllocatorConfig>(), allocator.ppv()), -108, input.queryCall);
      m_core.Check(allocator->SetAutoGrow(true), -108, input.growCall);
    }

    ComPtr<RyxFlvSDK::IFlvMuxConfig> pKtsConfig =
        StreamConfig(mux, u"pFlvMuxFilters[index]->FindPin(L\"stream\", &pPinMuxOut.p())",
                     u"pPinMuxOut->QueryInterface(__uuidof(IFlvMuxConfig), pKtsConfig.ppv())");
    pKtsConfig->SetVideoQueueMax(kVideoQueueLimit);
    pKtsConfig->SetAudioQueueMax(audioQueueLimit);
    // The reference month counts only together with the offset bit: flags 0x03 set absolute time
    // and the month, 0x01 sets absolute time alone, and 0x02 alone changes nothing.
    if (options.muxFlags & kClockOffset) {
      pKtsConfig->SetAbsoluteTime(true);
      if (options.muxFlags & kClockReference)
        pKtsConfig->SetReferenceMonth(options.referenceMonth, options.referenceYear);
    }
  }
}

// The two call texts come from the caller, so a failure is logged in that caller's terms. A failed
// step throws, so a returned pointer can be used without a further test.
ComPtr<RyxFlvSDK::IFlvMuxConfig> EncodingGraph::StreamConfig(IBaseFilter* mux, const char16_t* findCall,
                                                             const char16_t* queryCall) {
  ComPtr<IPin> pin;
  m_core.Check(mux->FindPin(u"stream", &pin.p()), -108, findCall);
  ComPtr<RyxFlvSDK::IFlvMuxConfig> config;
  m_core.Check(pin->QueryInterface(uuidof<RyxFlvSDK::IFlvMuxConfig>(), config.ppv()), -108, queryCall);
  return config;
}

// The offset mode is switched on first, then the latency limit for it is set. Both belong to the
// graph as a whole and not to one chain, which is why this step needs no filter.
void EncodingGraph::ConfigureLatency() {
  ComPtr<IAMGraphStreams> pGraphStreams;
  m_core.Check(m_core.m_pGraphBuilder->QueryInterface(IID_IAMGraphStreams, pGraphStreams.ppv()), -103,
               u"m_pGraphBuilder->QueryInterface(IID_IAMGraphStreams, pGraphStreams.ppv())");
  m_core.Check(pGraphStreams->SyncUsingStreamOffset(TRUE), -103, u"pGraphStreams->SyncUsingStreamOffset(1)");
  m_core.Check(pGraphStreams->SetMaxGraphLatency(kMaxGraphLatency), -103,
               u"pGraphStreams->SetMaxGraphLatency(1000000)");
}

}  // namespace VDCore
