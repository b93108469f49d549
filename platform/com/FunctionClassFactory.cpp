/*
 * Answers IClassFactory queries for a factory built on a creation function, and registers such
 * factories.
 */
#include "platform/com/FunctionClassFactory.h"

#include "platform/com/ComPtr.h"

HRESULT FunctionClassFactory::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IClassFactory) return GetInterface(static_cast<IClassFactory*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT RegisterClassFunction(REFCLSID clsid, FunctionClassFactory::CreateFunction create) {
  ComPtr<IUnknown> factory;
  // Attach adopts the pointer without an AddRef; the ComPtr releases it on return, whether or not
  // registration succeeded.
  factory.Attach(static_cast<IClassFactory*>(new FunctionClassFactory(nullptr, create)));
  DWORD cookie = 0;
  return CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}
