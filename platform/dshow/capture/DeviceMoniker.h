/*
 * Capture devices reach a caller through two COM objects: an enumerator that holds a list of
 * device entries and a position in it, and a moniker that holds one entry. A caller steps through
 * the enumerator, then asks a moniker for its name, its property bag or a filter. The enumerator's
 * position is the only state here that changes after construction. Moniker operations that make no
 * sense for a single device entry, such as composing, reducing or saving, answer E_NOTIMPL.
 */
#pragma once
// The monikers of the system device enumerator and their enumerator. A moniker names one device
// entry; binding creates a new capture filter each time.
#include <vector>

#include "platform/com/ComObjectBase.h"
#include "platform/dshow/StorageInterfaces.h"
#include "platform/dshow/capture/CaptureDeviceList.h"

class DeviceMoniker final : public ComObjectBase, public IMoniker {
 public:
  DeviceMoniker(IUnknown* outer, CaptureDeviceEntry entry) : ComObjectBase(outer), entry_(std::move(entry)) {}
  LV_DELEGATING_UNKNOWN

  HRESULT GetClassID(CLSID* classId) override;
  // S_FALSE is the COM answer for "not changed since the last save"; the entry is const, so there
  // is never a change to report.
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  // The device's capture filter, newly made.
  HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** object) override;
  // IPropertyBag with "FriendlyName".
  HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** object) override;
  HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
  HRESULT ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
  HRESULT Enum(BOOL, IEnumMoniker** monikers) override;
  HRESULT IsEqual(IMoniker* other) override;
  HRESULT Hash(DWORD*) override { return E_NOTIMPL; }
  // S_FALSE means not running, which fits a moniker that makes a new filter for each bind instead
  // of finding a live one.
  HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
  HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
  HRESULT Inverse(IMoniker**) override { return E_NOTIMPL; }
  HRESULT CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  // The friendly name, in task memory.
  HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) override;
  HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT IsSystemMoniker(DWORD* kind) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  const CaptureDeviceEntry entry_;
};

class DeviceMonikerEnum final : public ComObjectBase, public IEnumMoniker {
 public:
  // The position lets a copy begin where another enumerator stands; the default 0 begins at the
  // first entry.
  DeviceMonikerEnum(IUnknown* outer, std::vector<CaptureDeviceEntry> entries, ULONG position = 0)
      : ComObjectBase(outer), entries_(std::move(entries)), position_(position) {}
  LV_DELEGATING_UNKNOWN

  HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumMoniker** copy) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  // Fixed at construction, so a device added or removed later does not shift the positions of an
  // enumeration under way.
  const std::vector<CaptureDeviceEntry> entries_;
  ULONG position_;
};
