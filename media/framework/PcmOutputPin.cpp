/*
 * Negotiates the PCM type of an output pin whose format is tied to that of its input pin. The type
 * lives in m_current and comes from the input through FollowInputFormat, from SetFormat, or from
 * the caller of Connect while nothing else determines it. RebuildMediaTypes must follow a change
 * of m_current or of the connection, since it derives the offered list from both. In the other
 * direction, SetFormat and a first Connect hand the format to the input through
 * FollowOutputFormat. ResetWhenIdle clears it all once neither a connection nor a fixed format
 * needs it.
 */
#include "media/framework/PcmOutputPin.h"

#include <algorithm>
#include <cstring>

#include "media/framework/BaseFilter.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/PropertyPages.h"
#include "media/framework/Subtypes.h"
#include "platform/dshow/Guids.h"

namespace ryxcommon::DS {

PcmOutputPin::PcmOutputPin(BaseFilter* filter, PcmInputPin* input, REFCLSID pageClassId, bool fixedFormatHolds)
    : OutputPin(filter, u"Output", input, true),
      m_inputPin(input),
      m_pageClassId(pageClassId),
      m_fixedFormatHolds(fixedFormatHolds) {
  // The input gets a pointer back to this pin, so the input object must already exist when the
  // output is built.
  input->m_pcmOutput = this;
  RebuildMediaTypes();
}

HRESULT PcmOutputPin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (ppv && riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return OutputPin::QueryInterface(riid, ppv);
}

HRESULT PcmOutputPin::GetPages(CAUUID* pages) { return GetSinglePropertyPage(m_pageClassId, pages); }

HRESULT PcmOutputPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return QueryAccept(type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT PcmOutputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  const WAVEFORMATEX* format = AudioWaveFormat(*type);
  if (!format) return S_FALSE;
  FilterLock lock(m_filter);
  // A PCM subtype carries the wave format tag in Data1, so subtype and format block must agree
  // with each other as well as name PCM.
  if (!IsFourccSubtype(type->subtype) || type->subtype.Data1 != format->wFormatTag ||
      format->wFormatTag != WAVE_FORMAT_PCM)
    return S_FALSE;
  if (!m_inputPin->IsConnected()) return S_OK;
  const WAVEFORMATEX* current = Format();
  // With the input connected only the sample rate is compared: at 48,000 Hz a 44,100 Hz type is
  // refused, while a different channel count or sample width passes.
  return current && current->wFormatTag == WAVE_FORMAT_PCM && current->nSamplesPerSec == format->nSamplesPerSec
             ? S_OK
             : S_FALSE;
}

HRESULT PcmOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  // This has to be read before the base class connects, because a successful connection sets
  // m_connected and the earlier state could no longer be told.
  const bool idle = !m_inputPin->IsConnected() && !m_configured && !m_connected;
  const HRESULT hr = OutputPin::Connect(receivePin, type);
  if (!idle) return hr;
  if (SUCCEEDED(hr)) {
    m_name = u"PCM";
    if (const WAVEFORMATEX* format = Format()) m_inputPin->FollowOutputFormat(*format);
  } else {
    // ProposeMediaType may already have stored the caller's type during the failed attempt;
    // dropping it brings back the offer without a format.
    m_current = MediaType();
    RebuildMediaTypes();
  }
  return hr;
}

HRESULT PcmOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  // A connected pin answers with the agreed type. An unconnected one answers with m_current, which
  // without a wave format ends in VFW_E_NOT_CONNECTED.
  return TypeFromPcmFormat(m_connected ? m_mediaType : m_current, type);
}

HRESULT PcmOutputPin::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (!m_inputPin->IsConnected() && !m_configured) {
    // Nothing to derive the type from: the caller's PCM type is the connection's.
    if (!requested) return E_POINTER;
    const WAVEFORMATEX* format = AudioWaveFormat(*requested);
    if (!format || requested->subtype != MEDIASUBTYPE_PCM || format->wFormatTag != WAVE_FORMAT_PCM)
      return VFW_E_TYPE_NOT_ACCEPTED;
    m_current = CappedPcmCopy(*requested);
    *proposal = m_current;
    return S_OK;
  }
  if (requested) {
    const WAVEFORMATEX* format = AudioWaveFormat(*requested);
    const WAVEFORMATEX* current = Format();
    // The request is checked but not adopted: a mono request at the current rate passes against a
    // stereo m_current, and the stereo type is still what gets proposed.
    if (!format || !current || format->wFormatTag != WAVE_FORMAT_PCM ||
        format->nSamplesPerSec != current->nSamplesPerSec)
      return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The output keeps its own type.
  *proposal = m_current;
  return S_OK;
}

void PcmOutputPin::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  // The incoming count, size and prefix are lower bounds that are raised where needed and never
  // reduced.
  properties.cBuffers = std::max<LONG>(properties.cBuffers, 1);
  if (const WAVEFORMATEX* format = Format()) properties.cbBuffer = std::max(properties.cbBuffer, TwoSeconds(*format));
  // The alignment ends up even and at least 2: 0 and 3 both become 2, while 4 stays.
  if (properties.cbAlign < 1 || properties.cbAlign % 2) properties.cbAlign = 2;
  properties.cbPrefix = std::max<LONG>(properties.cbPrefix, 0);
}

HRESULT PcmOutputPin::Disconnect() {
  FilterLock lock(m_filter);
  const HRESULT hr = OutputPin::Disconnect();
  // VFW_E_NOT_STOPPED means that the filter is still running and the connection stands, so the
  // type must stay too.
  if (hr != VFW_E_NOT_STOPPED) ResetWhenIdle();
  return hr;
}

void PcmOutputPin::RebuildMediaTypes() {
  // The list has exactly one entry: the agreed type, else the pin's own format, else the bare PCM
  // type.
  if (m_connected)
    m_mediaTypes.assign(1, m_mediaType);
  else
    m_mediaTypes.assign(1, Format() ? m_current : PreferredPcmType());
}

const WAVEFORMATEX* PcmOutputPin::Format() const { return GetWaveFormat(m_current); }

void PcmOutputPin::FollowInputFormat() {
  // Where a fixed format does not hold, the input's type replaces it in m_current, but
  // m_configured stays set and ResetWhenIdle keeps leaving the pin alone.
  if (m_connected || (m_fixedFormatHolds && m_configured)) return;
  m_current = m_inputPin->ConnectionType();
  RebuildMediaTypes();
}

void PcmOutputPin::ResetWhenIdle() {
  if (m_inputPin->IsConnected() || m_connected || m_configured) return;
  m_current = MediaType();
  m_inputPin->RestoreIdle();
  m_name = u"Output";
  RebuildMediaTypes();
}

HRESULT PcmOutputPin::SetFormat(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  if (!type) {
    // Null withdraws the fixed format, even while the filter runs. Only the flag goes; m_current
    // keeps its type until a later step replaces it.
    m_configured = false;
    return S_OK;
  }
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (m_inputPin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  const WAVEFORMATEX* format = AudioWaveFormat(*type);
  // All the checks, including the connected pin's consent, come before the first change, so a
  // refused format leaves both pins as they were.
  if (!format || type->subtype != MEDIASUBTYPE_PCM || format->wFormatTag != WAVE_FORMAT_PCM || format->cbSize != 0 ||
      !AcceptsFormat(*format) || (m_connected && m_connected->QueryAccept(type) != S_OK))
    return VFW_E_INVALIDMEDIATYPE;
  m_current = PcmFormatBufferType(*format);
  // The helper derives the sample size from the block alignment; the caller's own figure takes its
  // place, and GetFormat returns it.
  m_current.lSampleSize = type->lSampleSize;
  m_name = u"PCM";
  m_inputPin->FollowOutputFormat(*format);
  m_configured = true;
  RebuildMediaTypes();
  // An existing connection still carries the old type. The graph is asked last, when m_current
  // already holds the format that ProposeMediaType will hand out.
  if (m_connected && m_filter->Graph()) m_filter->Graph()->Reconnect(this);
  return S_OK;
}

HRESULT PcmOutputPin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  FilterLock lock(m_filter);
  if (!m_inputPin->IsConnected() && !m_connected && !m_configured) return VFW_E_NOT_CONNECTED;
  *type = m_current.CopyToNewRecord();
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT PcmOutputPin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = 2;
  *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT PcmOutputPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (index < 0 || index > 1) return E_INVALIDARG;
  if (!type || !caps) return E_POINTER;
  // Both indexes report the same range: 1 to 12 channels, up to 64 bits per sample and up to
  // 99,944,100 Hz.
  const AUDIO_STREAM_CONFIG_CAPS range{MEDIATYPE_Audio, 1, 12, 0, 0, 64, 0, 0, 99944100, 1};
  std::memcpy(caps, &range, sizeof range);
  // 16-bit mono at 44.1 kHz: a block of 2 bytes, 88,200 bytes per second.
  MediaType offered = PcmFormatBufferType(WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0});
  offered.lSampleSize = 2;
  // Index 1 keeps the block's length but clears its contents and the sample size, so it names no
  // particular format.
  if (index == 1) {
    std::memset(offered.pbFormat, 0, offered.cbFormat);
    offered.lSampleSize = 0;
  }
  *type = offered.CopyToNewRecord();
  return *type ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ryxcommon::DS
