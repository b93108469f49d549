/*
 * Presents capture devices to COM clients as monikers. The enumerator walks its entries from a
 * position and creates a moniker for the device it reaches. Binding that moniker to an object runs
 * the entry's factory, while binding it to storage gives a property bag with the friendly name.
 * The same name is the display name and decides equality.
 */
#include "platform/dshow/capture/DeviceMoniker.h"

#include <cstring>

#include "platform/com/TaskMemory.h"
#include "platform/dshow/CaptureInterfaces.h"

namespace {

constexpr CLSID kDeviceMonikerClass = GuidFromText("{4315D437-5B8C-11D0-BD3B-00A0C911CE86}");
constexpr DWORD MKSYS_NONE = 0;

class DevicePropertyBag final : public ComObjectBase, public IPropertyBag {
 public:
  DevicePropertyBag(IUnknown* outer, std::u16string friendlyName)
      : ComObjectBase(outer), friendlyName_(std::move(friendlyName)) {}
  LV_DELEGATING_UNKNOWN

  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (!name || !value) return E_POINTER;
    if (std::u16string_view(name) != u"FriendlyName") return E_INVALIDARG;
    BSTR text = SysAllocStringLen(friendlyName_.data(), static_cast<UINT>(friendlyName_.size()));
    if (!text) return E_OUTOFMEMORY;
    // Cleared only once the new string exists, so a failed read leaves the caller's value alone.
    // The VARIANT must be initialised beforehand, since its old contents are released here; the
    // caller then owns the string.
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
  }
  // The device's properties are the system's; nobody may change them.
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPropertyBag) return GetInterface(static_cast<IPropertyBag*>(this), ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  const std::u16string friendlyName_;
};

}  // namespace

HRESULT DeviceMoniker::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // IMoniker derives from IPersistStream and that from IPersist, so one pointer serves all three.
  if (riid == IID_IMoniker || riid == IID_IPersistStream || riid == IID_IPersist)
    return GetInterface(static_cast<IMoniker*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT DeviceMoniker::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = kDeviceMonikerClass;
  return S_OK;
}

// The bind context and left moniker are not used. The result is nulled first, so it is defined
// even if the factory fails without writing it.
HRESULT DeviceMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return entry_.create(iid, object);
}

HRESULT DeviceMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** object) {
  return CreateAggregatable<DevicePropertyBag>(nullptr, iid, object, entry_.friendlyName);
}

HRESULT DeviceMoniker::Enum(BOOL, IEnumMoniker** monikers) {
  if (!monikers) return E_POINTER;
  *monikers = nullptr;  // a simple moniker has no parts
  return S_OK;
}

// Compares display names, not identity: two devices with the same friendly name count as equal. A
// moniker that cannot give its name is unequal rather than an error.
HRESULT DeviceMoniker::IsEqual(IMoniker* other) {
  if (!other) return E_INVALIDARG;
  LPOLESTR name = nullptr;
  if (FAILED(other->GetDisplayName(nullptr, nullptr, &name))) return S_FALSE;
  const bool equal = std::u16string_view(name) == entry_.friendlyName;
  CoTaskMemFree(name);
  return equal ? S_OK : S_FALSE;
}

HRESULT DeviceMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
  if (!name) return E_POINTER;
  // Includes the terminator, which c_str() supplies: "Cam" takes (3 + 1) * 2 = 8 bytes. The caller
  // frees them with CoTaskMemFree.
  const std::size_t bytes = (entry_.friendlyName.size() + 1) * sizeof(OLECHAR);
  *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*name) return E_OUTOFMEMORY;
  std::memcpy(*name, entry_.friendlyName.c_str(), bytes);
  return S_OK;
}

HRESULT DeviceMoniker::IsSystemMoniker(DWORD* kind) {
  if (!kind) return E_POINTER;
  *kind = MKSYS_NONE;
  return S_FALSE;
}

HRESULT DeviceMonikerEnum::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IEnumMoniker) return GetInterface(static_cast<IEnumMoniker*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT DeviceMonikerEnum::Next(ULONG count, IMoniker** monikers, ULONG* fetched) {
  if (!monikers) return E_POINTER;
  // Only a request for a single moniker can do without the count, because S_OK or S_FALSE already
  // tells whether it was given.
  if (count != 1 && !fetched) return E_INVALIDARG;
  ULONG given = 0;
  while (given < count && position_ < entries_.size()) {
    const HRESULT hr = CreateAggregatable<DeviceMoniker>(nullptr, IID_IMoniker,
                                                         reinterpret_cast<void**>(&monikers[given]), entries_[position_]);
    // The position moves only past monikers really created. With 3 entries and position 2, asking
    // for 5 gives 1 and S_FALSE.
    if (FAILED(hr)) break;
    ++given;
    ++position_;
  }
  if (fetched) *fetched = given;
  return given == count ? S_OK : S_FALSE;
}

HRESULT DeviceMonikerEnum::Skip(ULONG count) {
  // Limiting the step to what is left keeps position_ within the list and avoids overflow for a
  // huge count: with 3 entries at position 1, Skip(5) moves by 2 and returns S_FALSE.
  const ULONG left = static_cast<ULONG>(entries_.size()) - position_;
  position_ += count < left ? count : left;
  return count <= left ? S_OK : S_FALSE;
}

HRESULT DeviceMonikerEnum::Reset() {
  position_ = 0;
  return S_OK;
}

// The copy starts at the current position, not at the beginning.
HRESULT DeviceMonikerEnum::Clone(IEnumMoniker** copy) {
  return CreateAggregatable<DeviceMonikerEnum>(nullptr, IID_IEnumMoniker, reinterpret_cast<void**>(copy), entries_,
                                               position_);
}
