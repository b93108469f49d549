/*
 * Negotiates the PCM format of a filter's input and keeps the paired output pin in step with it.
 * On connection, or when a sample carries a new type, a capped copy becomes the pin's type, the
 * offered list is rebuilt and the output pin is told to follow. While unconnected the direction
 * reverses: a fixed output format is pushed in through FollowOutputFormat and offered upstream
 * until RestoreIdle clears it. The pins share this state under the filter mutex, and the output
 * pin must have linked itself before connection calls arrive.
 */
#include "media/framework/PcmInputPin.h"

#include "media/framework/BaseFilter.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/PcmOutputPin.h"
#include "media/framework/PropertyPages.h"
#include "media/framework/Subtypes.h"
#include "platform/dshow/Guids.h"

namespace ryxcommon::DS {

namespace {

constexpr WORD kMp3Tag = 85;
constexpr WORD kAnyTag = 0xFFFF;

// The 0 returned without a wave format differs from WAVE_FORMAT_PCM, so an empty type fails the
// PCM comparison in QueryAccept.
WORD CurrentTag(const MediaType& type) {
  const WAVEFORMATEX* format = GetWaveFormat(type);
  return format ? format->wFormatTag : 0;
}

}  // namespace

const WAVEFORMATEX* AudioWaveFormat(const AM_MEDIA_TYPE& type) {
  return type.majortype == MEDIATYPE_Audio ? GetWaveFormat(type) : nullptr;
}

LONG TwoSeconds(const WAVEFORMATEX& format) {
  // The first factor is widened so that the product in bits is formed in 64 bits before the
  // division. Stereo, 16 bits, 48000 Hz: 2 * 16 * 48000 * 2 / 8 = 384000 bytes.
  return static_cast<LONG>(static_cast<int64_t>(format.nChannels) * format.wBitsPerSample * format.nSamplesPerSec * 2 / 8);
}

PcmInputPin::PcmInputPin(BaseFilter* filter, REFCLSID pageClassId)
    : InputPin(filter, u"Input"), m_pageClassId(pageClassId) {
  // During construction this runs this class's version, whatever a derived pin overrides; with no
  // configured type yet, the list starts with the preferred PCM type.
  RebuildMediaTypes();
}

HRESULT PcmInputPin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return InputPin::QueryInterface(riid, ppv);
}

HRESULT PcmInputPin::GetPages(CAUUID* pages) { return GetSinglePropertyPage(m_pageClassId, pages); }

HRESULT PcmInputPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  const WAVEFORMATEX* format = type ? AudioWaveFormat(*type) : nullptr;
  // A null type leaves format null, and the short circuit then keeps type->subtype from being
  // read.
  if (!format || type->subtype != MEDIASUBTYPE_PCM || format->wBitsPerSample != 16) return VFW_E_TYPE_NOT_ACCEPTED;
  // A frame size or rate of 0 would divide by zero on the streaming thread.
  if (format->nChannels == 0 || format->nSamplesPerSec == 0 || !AcceptsFormat(*format)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT PcmInputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  const WAVEFORMATEX* format = AudioWaveFormat(*type);
  if (!format) return S_FALSE;
  FilterLock lock(m_filter);
  const WORD tag = format->wFormatTag;
  // The first field of such a subtype holds the format tag, so subtype and wave format must name
  // the same one.
  if (!IsFourccSubtype(type->subtype) || type->subtype.Data1 != tag) return S_FALSE;
  // While the output is neither connected nor configured, the answer is wider than CheckMediaType,
  // which still refuses other subtypes and sample sizes when the connection is made. Once the
  // output is settled, only PCM passes, and only if the current type is PCM as well.
  if (!m_pcmOutput->IsConnected() && !m_pcmOutput->FormatConfigured())
    return tag == WAVE_FORMAT_PCM || tag == kMp3Tag || tag == kAnyTag ? S_OK : S_FALSE;
  const MediaType& current = m_connected ? m_mediaType : m_configuredType;
  return tag == WAVE_FORMAT_PCM && CurrentTag(current) == WAVE_FORMAT_PCM ? S_OK : S_FALSE;
}

HRESULT PcmInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  const HRESULT hr = InputPin::ReceiveConnection(connector, type);
  if (FAILED(hr)) return hr;
  // The capped copy must be in place before the list is rebuilt from it and the output is told to
  // follow.
  m_mediaType = CappedPcmCopy(m_mediaType);
  m_name = u"In";
  RebuildMediaTypes();
  m_pcmOutput->FollowInputFormat();
  return S_OK;
}

HRESULT PcmInputPin::Disconnect() {
  FilterLock lock(m_filter);
  const HRESULT hr = InputPin::Disconnect();
  // A refusal because the filter is not stopped leaves the output as it is; with any other result,
  // the output pin gets its chance to reset.
  if (hr != VFW_E_NOT_STOPPED) m_pcmOutput->ResetWhenIdle();
  return hr;
}

HRESULT PcmInputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  return TypeFromPcmFormat(m_connected ? m_mediaType : m_configuredType, type);
}

// The list holds exactly one type. An unset configured type is recognised by its major type not
// being audio, which is what RestoreIdle relies on.
void PcmInputPin::RebuildMediaTypes() {
  if (m_connected)
    m_mediaTypes.assign(1, m_mediaType);
  else
    m_mediaTypes.assign(1, m_configuredType.majortype == MEDIATYPE_Audio ? m_configuredType : PreferredPcmType());
}

void PcmInputPin::FollowOutputFormat(const WAVEFORMATEX& format) {
  // A connected input dictates the format, so the output's choice is ignored then.
  if (m_connected) return;
  m_configuredType = PcmFormatBufferType(format);
  m_name = u"PCM";
  RebuildMediaTypes();
}

void PcmInputPin::RestoreIdle() {
  m_configuredType = MediaType();
  m_name = u"Input";
  RebuildMediaTypes();
}

// Reads the connection type, not the configured one. The pointer leads into m_mediaType, which a
// new connection or a sample's type replaces, hence the need for the mutex.
const WAVEFORMATEX* PcmInputPin::Format() const { return GetWaveFormat(m_mediaType); }

HRESULT PcmInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  FilterLock lock(m_filter);
  // Without a wave format the requested buffer size is 0.
  const WAVEFORMATEX* format = Format();
  *properties = ALLOCATOR_PROPERTIES{1, format ? TwoSeconds(*format) : 0, 2, 0};
  return S_OK;
}

HRESULT PcmInputPin::TakeSampleType(IMediaSample* sample) {
  AM_MEDIA_TYPE* carried = nullptr;
  if (sample->GetMediaType(&carried) != S_OK || !carried) return S_FALSE;
  // A carried type must pass the connection rule before the arithmetic of the filter relies on it.
  const HRESULT hr = CheckMediaType(carried);
  if (hr == S_OK) {
    // Type, list and output change under one lock, so no other holder of the mutex sees them half
    // updated.
    FilterLock lock(m_filter);
    m_mediaType = CappedPcmCopy(*carried);
    RebuildMediaTypes();
    m_pcmOutput->FollowInputFormat();
  }
  // GetMediaType hands over an allocated type that the receiver must free, whether it was accepted
  // or refused; the pin keeps its own copy.
  DeleteMediaType(&carried);
  return hr;
}

}  // namespace ryxcommon::DS
