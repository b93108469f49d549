#pragma once
// The enumerators the graph and the system filters hand out: pins and filters over a snapshot
// that is checked against its source's version (VFW_E_ENUM_OUT_OF_SYNC after a change, until
// Reset takes a new snapshot), and media types over a fixed list of copies.
#include <functional>
#include <vector>

#include "platform/com/ComObjectBase.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/FilterInterfaces.h"

template <class Enum, class Item>
class VersionedEnumerator final : public ComObjectBase, public Enum {
 public:
  // `version` and `items` read the source; `owner` keeps it alive while the enumerator lives.
  using Snapshot = std::function<std::vector<ComPtr<Item>>(LONG* version)>;
  using Version = std::function<LONG()>;

  VersionedEnumerator(IUnknown* outer, ComPtr<IUnknown> owner, Snapshot snapshot, Version version)
      : ComObjectBase(outer), owner_(std::move(owner)), snapshot_(std::move(snapshot)), version_(std::move(version)) {
    items_ = snapshot_(&taken_);
  }
  LV_DELEGATING_UNKNOWN

  HRESULT Next(ULONG count, Item** items, ULONG* fetched) override {
    if (!items || (count > 1 && !fetched)) return E_POINTER;
    if (fetched) *fetched = 0;
    if (version_() != taken_) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG given = 0;
    while (given < count && position_ < items_.size()) {
      items[given] = items_[position_++].get();
      items[given++]->AddRef();
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    if (version_() != taken_) return VFW_E_ENUM_OUT_OF_SYNC;
    const std::size_t left = items_.size() - position_;
    if (count > left) {
      position_ = items_.size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  HRESULT Reset() override {
    items_ = snapshot_(&taken_);
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(Enum** copy) override {
    if (!copy) return E_POINTER;
    if (version_() != taken_) {
      *copy = nullptr;
      return VFW_E_ENUM_OUT_OF_SYNC;
    }
    auto* clone = new VersionedEnumerator(nullptr, owner_, snapshot_, version_);
    clone->position_ = position_;
    *copy = clone;  // the creator's reference
    return S_OK;
  }

  // A new enumerator with the creator's reference.
  static Enum* Create(ComPtr<IUnknown> owner, Snapshot snapshot, Version version) {
    return new VersionedEnumerator(nullptr, std::move(owner), std::move(snapshot), std::move(version));
  }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == uuidof<Enum>()) return GetInterface(static_cast<Enum*>(this), ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  ComPtr<IUnknown> owner_;
  Snapshot snapshot_;
  Version version_;
  std::vector<ComPtr<Item>> items_;
  std::size_t position_ = 0;
  LONG taken_ = 0;
};

// Media types: every type handed out is a CoTaskMemAlloc copy for the caller to delete.
class MediaTypeEnumerator final : public ComObjectBase, public IEnumMediaTypes {
 public:
  static IEnumMediaTypes* Create(const std::vector<const AM_MEDIA_TYPE*>& types);
  LV_DELEGATING_UNKNOWN

  HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumMediaTypes** copy) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  MediaTypeEnumerator() : ComObjectBase(nullptr) {}
  ~MediaTypeEnumerator() override;

  std::vector<AM_MEDIA_TYPE> types_;
  std::size_t position_ = 0;
};
