/*
 * Holds what input and output pins have in common: identity, lifetime, connection queries and the
 * list of offered media types. A pin has no count or mutex of its own; both belong to the filter,
 * so a reference to a pin keeps the filter alive. The queries about the connection take that mutex
 * and answer from m_connected and m_mediaType, with VFW_E_NOT_CONNECTED while m_connected is null.
 * MatchesOfferedType tests a proposed type against m_mediaTypes, the list that derived pins
 * rebuild.
 */
#include "media/framework/BasePin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/framework/BaseFilter.h"
#include "media/framework/Enumerators.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/com/TaskMemory.h"
#include "platform/dshow/Formats.h"

namespace ryxcommon::DS {

BasePin::BasePin(BaseFilter* filter, LPCWSTR id, PIN_DIRECTION direction)
    : m_filter(filter), m_id(id), m_direction(direction), m_name(id) {}

BasePin::~BasePin() = default;

HRESULT BasePin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG BasePin::AddRef() { return m_filter->AddRef(); }

ULONG BasePin::Release() { return m_filter->Release(); }

HANDLE BasePin::GetMutexHandle() { return m_filter->FilterMutex().Handle(); }

HRESULT BasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  // Held across the AddRef below, so code that changes the connection under the same mutex cannot
  // drop the peer between the read and the new reference.
  FilterLock lock(m_filter);
  *pin = m_connected.get();
  if (!*pin) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

bool BasePin::OlderFamily() const { return m_filter->OlderFamily(); }

HRESULT BasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  FilterLock lock(m_filter);
  if (!m_connected) return VFW_E_NOT_CONNECTED;
  CopyMediaType(&m_mediaType, type, false);
  return S_OK;
}

HRESULT BasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  FilterLock lock(m_filter);
  info->pFilter = m_filter;
  // The caller gets a counted pointer and must release pFilter.
  m_filter->AddRef();
  info->dir = m_direction;
  // Cuts a long name to MAX_PIN_NAME - 1 characters so that the terminator still fits in achName.
  const std::size_t length = std::min<std::size_t>(m_name.size(), MAX_PIN_NAME - 1);
  std::copy_n(m_name.data(), length, info->achName);
  info->achName[length] = 0;
  return S_OK;
}

HRESULT BasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  FilterLock lock(m_filter);
  *direction = m_direction;
  return S_OK;
}

HRESULT BasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  FilterLock lock(m_filter);
  // Includes the terminator: an id of three characters takes (3 + 1) * 2 = 8 bytes. The caller
  // frees the block with CoTaskMemFree.
  const std::size_t bytes = (std::char_traits<char16_t>::length(m_id) + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, m_id, bytes);
  return S_OK;
}

// The class is named in full below because the plain name finds this method inside BasePin.
HRESULT BasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = new (std::nothrow) ryxcommon::DS::EnumMediaTypes(this);
  return *types ? S_OK : E_OUTOFMEMORY;
}

HRESULT BasePin::QueryInternalConnections(IPin** pins, ULONG* count) {
  if (!count) return E_POINTER;
  FilterLock lock(m_filter);
  if (*count == 0) return S_FALSE;
  if (!pins) {
    *count = 0;
    return E_POINTER;
  }
  BasePin* other = OtherPin();
  if (!other) {
    *count = 0;
    return S_OK;
  }
  pins[0] = other;
  other->AddRef();
  *count = 1;
  return S_OK;
}

void BasePin::AdoptConnectionType(const AM_MEDIA_TYPE& type) { CopyMediaType(&type, &m_mediaType, true); }

int BasePin::GetMediaTypeCount() { return static_cast<int>(m_mediaTypes.size()); }

HRESULT BasePin::GetMediaType(int index, MediaType* type) {
  if (!type) return E_POINTER;
  if (index < 0 || index >= GetMediaTypeCount()) return S_FALSE;
  *type = m_mediaTypes[static_cast<std::size_t>(index)];
  return S_OK;
}

bool BasePin::MatchesOfferedType(const AM_MEDIA_TYPE& type) const {
  if (!type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER)) return false;
  // An empty offered list matches nothing.
  return std::any_of(m_mediaTypes.begin(), m_mediaTypes.end(),
                     [&](const MediaType& offered) { return offered.MatchesPartial(type); });
}

}  // namespace ryxcommon::DS
