/*
 * Extends the test pattern source by a second output pin for audio: index 1 yields that pin, and
 * any other index is answered by the base class. The audio pin knows a single PCM format, kept in
 * one static record, and connection, format and capability calls all draw on it. Setting a format
 * therefore only tests whether it fits and stores nothing. The pin also reports the capture
 * category, by which a graph builder can recognise it as a capture pin.
 */
#include "engine/testsupport/CaptureCardStandIn.h"

#include <cstring>

#include "platform/dshow/Guids.h"

namespace lvtest {

namespace {
// Built on first use and shared by all cards, so callers copy from it and never change it. The
// format amounts to 44100 x 2 channels x 2 bytes = 176400 bytes a second.
const CaptureFormat& Pcm() {
  static const CaptureFormat format = PcmCaptureFormat(2, 44100, 16);
  return format;
}
}  // namespace

HRESULT CaptureCardStandIn::CreateInstance(REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<CaptureCardStandIn>(nullptr, nullptr, riid, ppv);
}

CaptureCardStandIn::CaptureCardStandIn(IUnknown* outer, LONG* objectCounter)
    : TestPatternSource(outer, objectCounter, VideoDeviceProfile::Webcam()) {}

ryxcommon::DS::BasePin* CaptureCardStandIn::GetPin(int index) {
  return index == 1 ? &m_audio : TestPatternSource::GetPin(index);
}

CaptureCardStandIn::AudioPin::AudioPin(CaptureCardStandIn* card) : OutputPin(card, u"Audio", nullptr, false) {
  // Fills the type list at once, so the pin can offer its format before anyone has set one.
  RebuildMediaTypes();
}

HRESULT CaptureCardStandIn::AudioPin::QueryInterface(REFIID riid, void** ppv) {
  // A null pointer skips the pin's own interfaces and is left to the base class to answer. The
  // casts choose the right base, since each interface has its own part in the object.
  if (ppv) {
    if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (riid == IID_IAMBufferNegotiation) return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
  }
  return OutputPin::QueryInterface(riid, ppv);
}

HRESULT CaptureCardStandIn::AudioPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // The comparison is partial: a type that leaves fields open is accepted as long as what it does
  // state fits.
  return Pcm().type.MatchesPartial(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CaptureCardStandIn::AudioPin::ProposeMediaType(const AM_MEDIA_TYPE* requested,
                                                       ryxcommon::DS::MediaType* proposal) {
  // A request only has to fit; the proposal is always the complete format, even when the request
  // left fields open.
  if (requested && CheckMediaType(requested) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  *proposal = Pcm().type;
  return S_OK;
}

void CaptureCardStandIn::AudioPin::RebuildMediaTypes() { m_mediaTypes.assign(1, Pcm().type); }

HRESULT CaptureCardStandIn::AudioPin::SetFormat(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // The same test as for a connection, but with the error code that callers of IAMStreamConfig
  // expect.
  return CheckMediaType(type) == S_OK ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

// The caller receives a new record and has to free it.
HRESULT CaptureCardStandIn::AudioPin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = Pcm().type.CopyToNewRecord();
  return *type ? S_OK : E_OUTOFMEMORY;
}

// The size tells the caller how large a buffer GetStreamCaps needs; that method gets no length and
// copies this many bytes.
HRESULT CaptureCardStandIn::AudioPin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = 1;
  *size = static_cast<int>(Pcm().caps.size());
  return S_OK;
}

HRESULT CaptureCardStandIn::AudioPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (!type || !caps) return E_POINTER;
  // S_FALSE is the usual answer for an index past the last capability and lets a caller's loop end
  // without an error.
  if (index != 0) return S_FALSE;
  std::memcpy(caps, Pcm().caps.data(), Pcm().caps.size());
  return GetFormat(type);
}

HRESULT CaptureCardStandIn::AudioPin::Get(REFGUID propSet, DWORD id, LPVOID, DWORD, LPVOID propertyData,
                                          DWORD dataLength, DWORD* returned) {
  if (propSet != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY) return E_NOTIMPL;
  if (!propertyData || dataLength < sizeof(GUID)) return E_POINTER;
  std::memcpy(propertyData, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
  if (returned) *returned = sizeof(GUID);
  return S_OK;
}

HRESULT CaptureCardStandIn::AudioPin::QuerySupported(REFGUID propSet, DWORD id, DWORD* typeSupport) {
  if (propSet != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY) return E_NOTIMPL;
  if (typeSupport) *typeSupport = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

HRESULT CaptureCardStandIn::AudioPin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  // Before a connection has settled on an allocator there are no properties to report.
  if (!AllocatorInUse()) return VFW_E_NO_ALLOCATOR;
  return AllocatorInUse()->GetProperties(properties);
}

}  // namespace lvtest
