#pragma once
// The system device enumerator (CLSID_SystemDeviceEnum): one moniker per capture device of a
// category, in the order of the device list. A moniker binds to the device's capture filter
// (IBaseFilter) and to its property bag, whose only property is "FriendlyName".
#include "platform/com/ComObjectBase.h"
#include "platform/dshow/StorageInterfaces.h"

class SystemDeviceEnum final : public ComObjectBase, public ICreateDevEnum {
 public:
  explicit SystemDeviceEnum(IUnknown* outer) : ComObjectBase(outer) {}
  LV_DELEGATING_UNKNOWN

  // S_FALSE and a null enumerator when the category has no devices (or is not a capture one).
  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
};

// Makes CLSID_SystemDeviceEnum creatable with CoCreateInstance, once per process; S_OK or the
// registration's failure.
HRESULT RegisterSystemDeviceEnum();
