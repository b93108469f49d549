/*
 * Keeps an input pin's offered types in step with its fixed type: Fix stores the type and the pin
 * name, then the list is rebuilt through OfferTypes, which the output pin uses too. Disconnecting
 * ends in the output pin, which decides under the filter lock whether both pins return to their
 * preferred types. The output pin's constructor sets m_outpin, so that pin must exist before
 * Disconnect is called.
 */
#include "media/encoders/TranscoderInpin.h"

#include "media/encoders/TranscoderOutpin.h"
#include "media/encoders/TranscoderTypes.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/PropertyPages.h"
#include "platform/com/ComObjectBase.h"

namespace RyxTranscoder {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {
constexpr LONG kInputBuffer = 1024;
}

void OfferTypes(ryxcommon::DS::BasePin& pin, std::vector<MediaType>& offered, const MediaType& fixed,
                const std::vector<MediaType>& preferred) {
  const size_t before = offered.size();
  if (AudioWave(fixed))
    offered.assign(1, fixed);
  else
    offered = preferred;
  // Only a changed count bumps the version: going from three preferred types to one fixed type
  // does, replacing one fixed type with another does not.
  if (offered.size() != before) pin.BumpVersion();
}

TranscoderInpin::TranscoderInpin(ryxcommon::DS::BaseFilter* filter, const CLSID& page, std::vector<MediaType> preferred)
    : InputPin(filter, u"Input"), m_page(page), m_preferredTypes(std::move(preferred)) {
  SetPreferredMediaTypes(m_preferredTypes);
  RebuildMediaTypes();
}

HRESULT TranscoderInpin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return InputPin::QueryInterface(riid, ppv);
}

HRESULT TranscoderInpin::GetPages(CAUUID* pages) { return ryxcommon::DS::GetSinglePropertyPage(m_page, pages); }

HRESULT TranscoderInpin::Disconnect() {
  FilterLock lock(m_filter);
  const HRESULT hr = InputPin::Disconnect();
  // A filter that is not stopped refuses the disconnect, so the fixed types have to stay.
  if (hr != VFW_E_NOT_STOPPED) m_outpin->ResetWhenIdle();
  return hr;
}

HRESULT TranscoderInpin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  if (!m_connected) {
    if (type) *type = AM_MEDIA_TYPE{};
    return type ? VFW_E_NOT_CONNECTED : E_POINTER;
  }
  return CopyOut(m_mediaType, type);
}

HRESULT TranscoderInpin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  *properties = ALLOCATOR_PROPERTIES{1, kInputBuffer, 2, 0};
  return S_OK;
}

void TranscoderInpin::RebuildMediaTypes() { OfferTypes(*this, m_mediaTypes, m_fixed, m_preferredTypes); }

void TranscoderInpin::Fix(MediaType type, const char16_t* name) {
  m_fixed = std::move(type);
  m_name = name;
  RebuildMediaTypes();
}

void TranscoderInpin::Unfix() { Fix(MediaType(), u"Input"); }

}  // namespace RyxTranscoder
