// Device control: the live graph's filters by name, the sound card's recording level, and the
// figures the window shows.
#include "engine/VendaroCore.h"

namespace VDCore {

// Finds the live graph's source filters by name and reads or sets figures through them. A lookup
// fails with E_FAIL when its medium is disabled or no graph exists. The volume methods build on
// the audio lookup: they search that filter's input pins for an enabled mixer line. Encoding
// statistics are copied out under their lock, while connection states are asked of the output
// manager anew.
HRESULT VendaroCore::GetVideoSourceFilter(IBaseFilter** filter) {
  if (!m_Config.videoEnabled || !m_pGraphBuilder) return E_FAIL;
  return m_pGraphBuilder->FindFilterByName(u"SOURCE", filter);
}

HRESULT VendaroCore::GetAudioSourceFilter(IBaseFilter** filter) {
  if (!m_Config.audioEnabled || !m_pGraphBuilder) return E_FAIL;
  // One device that delivers both picture and sound is in the graph once, as "SOURCE"; a separate
  // sound device has its own filter.
  const bool sameDevice = m_Config.videoEnabled && m_Config.audiodevice == m_Config.videoinfo.videodevice;
  return m_pGraphBuilder->FindFilterByName(sameDevice ? u"SOURCE" : u"AUDIO SOURCE", filter);
}

HRESULT VendaroCore::FindFilter(const char16_t* name, IBaseFilter** filter) {
  if (!m_pGraphBuilder) return E_FAIL;
  return m_pGraphBuilder->FindFilterByName(name, filter);
}

HRESULT VendaroCore::GetGraphBuilder(IGraphBuilder** builder) {
  if (!m_pGraphBuilder) return E_FAIL;
  *builder = m_pGraphBuilder.get();
  return S_OK;
}

HRESULT VendaroCore::GetCaptureGraphBuilder(ICaptureGraphBuilder2** builder) {
  if (!m_pCaptureGraphBuilder) return E_FAIL;
  *builder = m_pCaptureGraphBuilder.get();
  return S_OK;
}

HRESULT VendaroCore::GetTimecodeCapabilities(bool capabilities[2]) {
  capabilities[0] = m_timecodeSupported;
  capabilities[1] = m_burnInSupported;
  return S_OK;
}

HRESULT VendaroCore::GetStatistics(EncodingStatistics* statistics) {
  // CollectStatistics fills the figures under this lock, so the copy never mixes two rounds.
  ryxcommon::OS::Lock guard(&m_statisticsLock);
  *statistics = m_statistics;
  return S_OK;
}

HRESULT VendaroCore::GetConnectionStates(publish::StatisticsTable& table) {
  table.clear();
  m_OutputManager.GetStatistics(table);
  return S_OK;
}

HRESULT VendaroCore::FindEnabledMixerInput(ComPtr<IAMAudioInputMixer>& mixer) {
  ComPtr<IBaseFilter> source;
  if (FAILED(GetAudioSourceFilter(&source.p()))) return E_FAIL;
  ComPtr<IEnumPins> pins;
  if (FAILED(source->EnumPins(&pins.p()))) return S_FALSE;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin.p(), nullptr) == S_OK) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) continue;
    // QueryPinInfo hands out a counted reference to the filter; it is released before any of the
    // tests below can skip the pin.
    if (info.pFilter) info.pFilter->Release();
    if (info.dir != PINDIR_INPUT) continue;
    ComPtr<IAMAudioInputMixer> candidate;
    BOOL enabled = FALSE;
    // The first enabled input wins. Without one the answer is S_FALSE, which differs from the
    // E_FAIL of a missing source.
    if (SUCCEEDED(pin->QueryInterface(&candidate.p())) && SUCCEEDED(candidate->get_Enable(&enabled)) && enabled) {
      mixer = candidate;
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT VendaroCore::SetAudioVolume(LONG percent) {
  ComPtr<IAMAudioInputMixer> mixer;
  if (FindEnabledMixerInput(mixer) != S_OK) return E_FAIL;
  // The mixer takes a fraction: 75 percent becomes 0.75.
  mixer->put_MixLevel(percent / 100.0);
  return S_OK;
}

HRESULT VendaroCore::GetAudioVolume(int* percent) {
  ComPtr<IAMAudioInputMixer> mixer;
  const HRESULT found = FindEnabledMixerInput(mixer);
  if (found != S_OK) return found;
  // The level is rounded, not cut: 0.29 * 100 is slightly below 29 in floating point and would
  // otherwise read as 28.
  double level = 0;
  if (FAILED(mixer->get_MixLevel(&level))) return S_FALSE;
  *percent = static_cast<int>(level * 100 + 0.5);
  return S_OK;
}

}  // namespace VDCore
