#pragma once
// The multiplexer's enumerators (pins, media types, connection points, connections): a list of
// items taken when the enumerator is made, walked with Next, Skip, Reset and Clone. Next with a
// count of 0 is E_INVALIDARG; without a fetched pointer it hands out one item; the entries it
// could not fill are set to null. A sync check, when given, can declare the list stale
// (VFW_E_ENUM_OUT_OF_SYNC).
#include <atomic>
#include <functional>
#include <new>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"

namespace RyxFlvMux {

template <class Interface, class Item, class Held>
class SnapshotEnumerator final : public Interface {
 public:
  // Hands one held entry to the caller as an item that the caller frees.
  using HandOut = std::function<HRESULT(const Held&, Item*)>;
  // Frees an item handed out (when a later check fails in the same call).
  using Free = std::function<void(Item&)>;
  using InSync = std::function<bool(const std::vector<Held>&)>;

  static HRESULT Create(IUnknown* owner, std::vector<Held> items, HandOut handOut, Free free, InSync inSync,
                        Interface** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) SnapshotEnumerator(owner, std::move(items), std::move(handOut), std::move(free),
                                                 std::move(inSync));
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == uuidof<Interface>()) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ULONG(++m_references); }
  ULONG Release() override {
    const LONG left = --m_references;
    if (left == 0) delete this;
    return ULONG(left);
  }

  HRESULT Next(ULONG count, Item* items, ULONG* fetched) override {
    if (count == 0) return E_INVALIDARG;
    if (!items) return E_POINTER;
    if (fetched) *fetched = 0;
    const ULONG wanted = fetched ? count : 1;
    if (m_inSync && !m_inSync(m_items)) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG taken = 0;
    while (taken < wanted && m_position < m_items.size()) {
      const HRESULT hr = m_handOut(m_items[m_position], &items[taken]);
      if (FAILED(hr)) {
        for (ULONG i = 0; i < taken; ++i) m_free(items[i]);
        for (ULONG i = 0; i < wanted; ++i) items[i] = Item{};
        return hr;
      }
      ++m_position;
      ++taken;
    }
    for (ULONG i = taken; i < wanted; ++i) items[i] = Item{};
    if (fetched) *fetched = taken;
    return taken == wanted ? S_OK : S_FALSE;
  }

  HRESULT Skip(ULONG count) override {
    const std::size_t left = m_items.size() - m_position;
    m_position += count < left ? count : left;
    return count > left ? S_FALSE : S_OK;
  }

  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }

  HRESULT Clone(Interface** copy) override {
    const HRESULT hr = Create(m_owner.get(), m_items, m_handOut, m_free, m_inSync, copy);
    if (SUCCEEDED(hr)) static_cast<SnapshotEnumerator*>(*copy)->m_position = m_position;
    return hr;
  }

 private:
  SnapshotEnumerator(IUnknown* owner, std::vector<Held> items, HandOut handOut, Free free, InSync inSync)
      : m_owner(owner), m_items(std::move(items)), m_handOut(std::move(handOut)), m_free(std::move(free)),
        m_inSync(std::move(inSync)) {}
  ~SnapshotEnumerator() = default;

  std::atomic<LONG> m_references{1};
  ComPtr<IUnknown> m_owner;  // keeps what the items point into alive
  std::vector<Held> m_items;
  HandOut m_handOut;
  Free m_free;
  InSync m_inSync;
  std::size_t m_position = 0;
};

}  // namespace RyxFlvMux
