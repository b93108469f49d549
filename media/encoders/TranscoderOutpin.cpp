/*
 * Holds the output side's fixed type and settles when both pins forget theirs. The constructor
 * links this pin into the input pin, so a Disconnect on either side ends in ResetWhenIdle here.
 * While a pin is connected or a format is set, the fixed types stay and GetFormat can answer. The
 * pins share this state, so the methods that read or change it run under the filter lock, taken
 * here or by the caller.
 */
#include "media/encoders/TranscoderOutpin.h"

#include <algorithm>

#include "media/encoders/TranscoderTypes.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/PropertyPages.h"
#include "platform/com/ComObjectBase.h"

namespace RyxTranscoder {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

TranscoderOutpin::TranscoderOutpin(ryxcommon::DS::BaseFilter* filter, TranscoderInpin* input, const CLSID& page,
                                   std::vector<MediaType> preferred, LONG minimumBuffer)
    : OutputPin(filter, u"Output", input, true),
      m_inputPin(input),
      m_page(page),
      m_preferredTypes(std::move(preferred)),
      m_minimumBuffer(minimumBuffer) {
  input->m_outpin = this;
  RebuildMediaTypes();
}

HRESULT TranscoderOutpin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (ppv && riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return OutputPin::QueryInterface(riid, ppv);
}

HRESULT TranscoderOutpin::GetPages(CAUUID* pages) { return ryxcommon::DS::GetSinglePropertyPage(m_page, pages); }

HRESULT TranscoderOutpin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  // S_FALSE is a success code, so it is turned into a failure that a caller's FAILED test will
  // notice.
  return QueryAccept(type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void TranscoderOutpin::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  properties.cBuffers = std::max<LONG>(properties.cBuffers, 1);
  properties.cbBuffer = std::max(properties.cbBuffer, m_minimumBuffer);
  // The alignment must be positive and even: 0, 1 and 3 become 2, while 4 is kept.
  if (properties.cbAlign < 1 || properties.cbAlign % 2) properties.cbAlign = 2;
  properties.cbPrefix = std::max<LONG>(properties.cbPrefix, 0);
}

HRESULT TranscoderOutpin::Disconnect() {
  FilterLock lock(m_filter);
  const HRESULT hr = OutputPin::Disconnect();
  if (hr != VFW_E_NOT_STOPPED) ResetWhenIdle();
  return hr;
}

HRESULT TranscoderOutpin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  if (!m_connected) {
    // The record is cleared so that a caller who frees it anyway finds no format block.
    if (type) *type = AM_MEDIA_TYPE{};
    return type ? VFW_E_NOT_CONNECTED : E_POINTER;
  }
  return CopyOut(m_mediaType, type);
}

void TranscoderOutpin::RebuildMediaTypes() { OfferTypes(*this, m_mediaTypes, m_fixed, m_preferredTypes); }

void TranscoderOutpin::Fix(MediaType type, const char16_t* name) {
  m_fixed = std::move(type);
  m_name = name;
  RebuildMediaTypes();
}

void TranscoderOutpin::ResetWhenIdle() {
  if (m_inputPin->IsConnected() || m_connected || m_formatSet) return;
  Fix(MediaType(), u"Output");
  m_inputPin->Unfix();
}

HRESULT TranscoderOutpin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  FilterLock lock(m_filter);
  // One of the three is enough for an answer; with the output unconnected, that answer is m_fixed
  // and not a negotiated type.
  if (!m_inputPin->IsConnected() && !m_connected && !m_formatSet) return VFW_E_NOT_CONNECTED;
  *type = (m_connected ? m_mediaType : m_fixed).CopyToNewRecord();
  // The new record belongs to the caller, who frees it with its format block.
  return *type ? S_OK : E_OUTOFMEMORY;
}

}  // namespace RyxTranscoder
