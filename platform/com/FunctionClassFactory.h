#pragma once
// A class factory over one creation function, for registering a class with CoRegisterClassObject.
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComObjectBase.h"

class FunctionClassFactory final : public ComObjectBase, public IClassFactory {
 public:
  using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

  FunctionClassFactory(IUnknown* outer, CreateFunction create) : ComObjectBase(outer), m_create(create) {}
  LV_DELEGATING_UNKNOWN

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override { return m_create(outer, riid, ppv); }
  HRESULT LockServer(BOOL) override { return S_OK; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  const CreateFunction m_create;
};

// Registers `create` under clsid for in-process creation, for the life of the process.
HRESULT RegisterClassFunction(REFCLSID clsid, FunctionClassFactory::CreateFunction create);
