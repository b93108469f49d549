#pragma once
// The pin enumerator over a filter and the media-type enumerator over a pin. Both walk their
// object by index and remember the object's version and item count at construction (or the last
// Reset): once the version moves on they answer VFW_E_ENUM_OUT_OF_SYNC until they are reset.
#include <atomic>
#include <new>

#include "media/framework/BaseFilter.h"
#include "media/framework/BasePin.h"

namespace ryxcommon::DS {

// What the two enumerators share. Derived supplies Fetch(position, item): S_OK with an item
// (holding what the caller must free), S_FALSE to end the walk quietly, or a failure to return.
template <class Derived, class Interface, class Item, class Object>
class IndexEnumerator : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == uuidof<Interface>()) return GetInterface(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_references); }
  ULONG Release() override {
    const LONG left = --m_references;
    if (left == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(left);
  }

  HRESULT Next(ULONG count, Item* items, ULONG* fetched) override {
    if (!items) return E_POINTER;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    if (fetched) *fetched = 0;
    const bool older = m_object->OlderFamily();
    if (count == 0) return older ? E_INVALIDARG : S_OK;
    if (count > 1 && !fetched && !older) return E_INVALIDARG;
    // The older family hands out one item without a fetched count, and clears the rest.
    const ULONG most = older && !fetched ? 1 : count;
    if (older)
      for (ULONG i = 0; i < count; ++i) items[i] = nullptr;
    ULONG taken = 0;
    while (m_position < m_count && taken < most) {
      const HRESULT hr = static_cast<Derived*>(this)->Fetch(m_position, &items[taken]);
      if (hr == S_FALSE) break;
      if (FAILED(hr)) {
        if (fetched) *fetched = taken;
        return hr;
      }
      ++m_position;
      ++taken;
    }
    if (fetched) *fetched = taken;
    return taken == count ? S_OK : S_FALSE;
  }

  HRESULT Skip(ULONG count) override {
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    if (count == 0) return S_OK;
    const ULONG left = m_count > m_position ? m_count - m_position : 0;
    m_position += count < left ? count : left;
    // The older family answers S_FALSE once the position reaches the end.
    if (m_object->OlderFamily()) return count >= left ? S_FALSE : S_OK;
    return count > left ? S_FALSE : S_OK;
  }

  HRESULT Reset() override {
    m_version = m_object->PinListVersion();
    m_count = Derived::CountOf(m_object.get());
    m_position = 0;
    return S_OK;
  }

  HRESULT Clone(Interface** copy) override {
    if (!copy) return E_POINTER;
    if (OutOfSync()) {
      *copy = nullptr;
      return VFW_E_ENUM_OUT_OF_SYNC;
    }
    auto* clone = new (std::nothrow) Derived(m_object.get());
    if (!clone) return E_OUTOFMEMORY;
    IndexEnumerator& state = *clone;
    state.m_version = m_version;
    state.m_count = m_count;
    state.m_position = m_position;
    *copy = clone;
    return S_OK;
  }

 protected:
  explicit IndexEnumerator(Object* object) : m_object(object) { Reset(); }
  virtual ~IndexEnumerator() = default;

  Object* EnumeratedObject() const { return m_object.get(); }

 private:
  bool OutOfSync() const { return m_object->PinListVersion() != m_version; }

  std::atomic<LONG> m_references{1};
  ComPtr<Object> m_object;
  LONG m_version = 0;
  ULONG m_count = 0;
  ULONG m_position = 0;
};

// Hands out the filter's pins, each with a reference.
class EnumPins final : public IndexEnumerator<EnumPins, IEnumPins, IPin*, BaseFilter> {
 public:
  explicit EnumPins(BaseFilter* filter) : IndexEnumerator(filter) {}

  static ULONG CountOf(BaseFilter* filter);
  // A pin missing below the remembered count means the set changed: VFW_E_ENUM_OUT_OF_SYNC.
  HRESULT Fetch(ULONG position, IPin** pin);
};

// Hands out the pin's offered types as new records, freed by the caller with DeleteMediaType.
class EnumMediaTypes final : public IndexEnumerator<EnumMediaTypes, IEnumMediaTypes, AM_MEDIA_TYPE*, BasePin> {
 public:
  explicit EnumMediaTypes(BasePin* pin) : IndexEnumerator(pin) {}

  static ULONG CountOf(BasePin* pin);
  HRESULT Fetch(ULONG position, AM_MEDIA_TYPE** type);
};

}  // namespace ryxcommon::DS
