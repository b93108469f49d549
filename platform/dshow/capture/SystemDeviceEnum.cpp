/*
 * A caller asks for the devices of a category and gets an enumerator filled from the device list
 * as it stands at that moment. RegisterSystemDeviceEnum has to run first: it registers the class
 * factory through which CoCreateInstance reaches SystemDeviceEnum. From there
 * CreateClassEnumerator reads the list and moves it into a new DeviceMonikerEnum, so the two
 * objects share nothing afterwards.
 */
#include "platform/dshow/capture/SystemDeviceEnum.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/capture/DeviceMoniker.h"

namespace {

class Factory final : public ComObjectBase, public IClassFactory {
 public:
  explicit Factory(IUnknown* outer) : ComObjectBase(outer) {}
  LV_DELEGATING_UNKNOWN

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return CreateAggregatable<SystemDeviceEnum>(outer, riid, ppv);
  }
  // No lock count is kept, so a lock neither extends nor shortens the factory's life.
  HRESULT LockServer(BOOL) override { return S_OK; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IClassFactory) return GetInterface(static_cast<IClassFactory*>(this), ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }
};

}  // namespace

HRESULT SystemDeviceEnum::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ICreateDevEnum) return GetInterface(static_cast<ICreateDevEnum*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SystemDeviceEnum::CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD) {
  if (!monikers) return E_POINTER;
  *monikers = nullptr;
  std::vector<CaptureDeviceEntry> entries = ListCaptureDevices(category);
  // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK or test the pointer before
  // using the enumerator.
  if (entries.empty()) return S_FALSE;
  return CreateAggregatable<DeviceMonikerEnum>(nullptr, IID_IEnumMoniker, reinterpret_cast<void**>(monikers),
                                               std::move(entries));
}

HRESULT RegisterSystemDeviceEnum() {
  // A function-local static is initialised once even with several threads calling; later calls get
  // the first result back, a failure included.
  static const HRESULT result = [] {
    ComPtr<IUnknown> factory;
    factory.Attach(static_cast<IClassFactory*>(new Factory(nullptr)));
    // The cookie is dropped after the call, so nothing here can revoke the registration.
    DWORD cookie = 0;
    return CoRegisterClassObject(CLSID_SystemDeviceEnum, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  }();
  return result;
}
