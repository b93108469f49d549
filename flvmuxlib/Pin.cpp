/*
 * Implements the COM side that the multiplexer's pins share: interface lookup, the connected media
 * type, the property page list, and the connection point on which notification sinks are advised.
 * The connection point has no lifetime of its own, since its references count on the pin. Sinks
 * sit in a map keyed by cookie, which is read and changed under the owning filter's lock. The
 * enumerators walk copies taken when they are made, so a later change to the pin does not alter a
 * list already handed out.
 */
#include "flvmuxlib/Pin.h"

#include <cstring>

#include "flvmuxlib/Filter.h"
#include "flvmuxlib/SnapshotEnumerator.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PropertyPages.h"

namespace RyxFlvMux {

Pin::Pin(Filter* filter, LPCWSTR id, PIN_DIRECTION direction, REFIID sinkIid, std::vector<CLSID> pages)
    : BasePin(filter, id, direction), m_owner(filter), m_point(this, sinkIid), m_pages(std::move(pages)) {}

bool Pin::Stopped() const { return m_owner->State() == State_Stopped; }

HRESULT Pin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Both interfaces are further bases of Pin beside BasePin, so each needs its own cast to yield
  // the right vtable pointer.
  if (riid == IID_IConnectionPointContainer)
    return GetInterface(static_cast<IConnectionPointContainer*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return BasePin::QueryInterface(riid, ppv);
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  ryxcommon::DS::FilterLock lock(m_owner);
  if (!IsConnected()) {
    std::memset(type, 0, sizeof(*type));
    return VFW_E_NOT_CONNECTED;
  }
  ryxcommon::DS::CopyMediaType(&m_mediaType, type, false);
  // A format size without a format block means that the copy ran out of memory. Zeroing the type
  // keeps the caller from reading or freeing a half-copied record.
  if (m_mediaType.cbFormat && !type->pbFormat) {
    std::memset(type, 0, sizeof(*type));
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT Pin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  ryxcommon::DS::FilterLock lock(m_owner);
  using Enum = SnapshotEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE*, ryxcommon::DS::MediaType>;
  // The empty sync check means that this enumerator never reports VFW_E_ENUM_OUT_OF_SYNC.
  return Enum::Create(
      static_cast<IPin*>(this), m_mediaTypes,
      [](const ryxcommon::DS::MediaType& held, AM_MEDIA_TYPE** item) {
        *item = held.CopyToNewRecord();
        return *item ? S_OK : E_OUTOFMEMORY;
      },
      [](AM_MEDIA_TYPE*& item) { ryxcommon::DS::DeleteMediaType(&item); }, {}, types);
}

HRESULT Pin::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  using Enum = SnapshotEnumerator<IEnumConnectionPoints, IConnectionPoint*, IConnectionPoint*>;
  // The list holds a bare pointer to a member of the pin; the pin passed as owner keeps it valid
  // while the enumerator lives.
  return Enum::Create(
      static_cast<IPin*>(this), {&m_point},
      [](IConnectionPoint* const& held, IConnectionPoint** item) {
        *item = held;
        held->AddRef();
        return S_OK;
      },
      [](IConnectionPoint*& item) { item->Release(); }, {}, points);
}

HRESULT Pin::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  if (iid != m_point.Iid()) {
    *point = nullptr;
    return CONNECT_E_NOCONNECTION;
  }
  *point = &m_point;
  m_point.AddRef();
  return S_OK;
}

HRESULT Pin::GetPages(CAUUID* pages) {
  return ryxcommon::DS::GetPropertyPages(m_pages.data(), ULONG(m_pages.size()), pages);
}

// Connection point.

Pin::CConnectionPoint::~CConnectionPoint() = default;

HRESULT Pin::CConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The point answers for itself and does not forward to the pin, so it has its own COM identity
  // although it shares the pin's reference count.
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) return GetInterface(this, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT Pin::CConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = m_iid;
  return S_OK;
}

HRESULT Pin::CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = m_pin;
  m_pin->AddRef();
  return S_OK;
}

HRESULT Pin::CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  // The sink is queried before the lock is taken, so its code does not run under this method's
  // lock. Apply relies on the stored pointer being the answer for m_iid when it casts.
  IUnknown* wanted = nullptr;
  if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&wanted))) || !wanted)
    return CONNECT_E_CANNOTCONNECT;
  ryxcommon::DS::FilterLock lock(m_pin->m_owner);
  // Cookies are never reused. One more increment would wrap to 0, the value that marks a failed
  // Advise.
  if (m_lastCookie == 0xFFFFFFFFu) {
    wanted->Release();
    return CONNECT_E_ADVISELIMIT;
  }
  *cookie = ++m_lastCookie;
  m_sinks[*cookie] = wanted;
  wanted->Release();  // the map holds its own reference
  return S_OK;
}

HRESULT Pin::CConnectionPoint::Unadvise(DWORD cookie) {
  ComPtr<IUnknown> released;  // let go of the sink after the lock
  ryxcommon::DS::FilterLock lock(m_pin->m_owner);
  const auto found = m_sinks.find(cookie);
  if (found == m_sinks.end()) return CONNECT_E_NOCONNECTION;
  // Moving the pointer out leaves an empty entry, so the erase releases nothing while the lock is
  // held.
  released = std::move(found->second);
  m_sinks.erase(found);
  return S_OK;
}

HRESULT Pin::CConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  ryxcommon::DS::FilterLock lock(m_pin->m_owner);
  using Held = std::pair<ComPtr<IUnknown>, DWORD>;
  std::vector<Held> snapshot;
  for (const auto& [cookie, sink] : m_sinks) snapshot.emplace_back(sink, cookie);
  using Enum = SnapshotEnumerator<IEnumConnections, CONNECTDATA, Held>;
  return Enum::Create(
      this, std::move(snapshot),
      [](const Held& held, CONNECTDATA* item) {
        item->pUnk = held.first.get();
        item->pUnk->AddRef();
        item->dwCookie = held.second;
        return S_OK;
      },
      [](CONNECTDATA& item) { item.pUnk->Release(); },
      [this](const std::vector<Held>& items) {
        // Comparing sizes alone is not enough: if cookie 1 of {1, 2} goes and a new sink gets 3,
        // the size is still 2, but the search for 1 fails.
        ryxcommon::DS::FilterLock lock(m_pin->m_owner);
        if (items.size() != m_sinks.size()) return false;
        for (const Held& held : items) {
          const auto found = m_sinks.find(held.second);
          if (found == m_sinks.end() || found->second.get() != held.first.get()) return false;
        }
        return true;
      },
      connections);
}

// Returning a copy lets a sink call Unadvise from inside a notification without upsetting the loop
// in Apply.
std::vector<ComPtr<IUnknown>> Pin::CConnectionPoint::Sinks() {
  ryxcommon::DS::FilterLock lock(m_pin->m_owner);
  std::vector<ComPtr<IUnknown>> sinks;
  for (const auto& entry : m_sinks) sinks.push_back(entry.second);
  return sinks;
}

}  // namespace RyxFlvMux
