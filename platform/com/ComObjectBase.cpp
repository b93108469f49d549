/*
 * Keeps the reference count in the inner unknown, whose Release destroys the object. Delegated
 * interface calls reach this count directly only when there is no outer unknown.
 */
#include "platform/com/ComObjectBase.h"

HRESULT ComObjectBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown) return GetInterface(&inner_, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT ComObjectBase::Inner::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  return object_.NonDelegatingQueryInterface(riid, ppv);
}

ULONG ComObjectBase::Inner::AddRef() { return static_cast<ULONG>(++object_.references_); }

ULONG ComObjectBase::Inner::Release() {
  const LONG left = --object_.references_;
  // With SelfReferences() at 2, a Release from 3 to 2 destroys the object, since only its own
  // references are left.
  if (left <= object_.SelfReferences()) {
    delete &object_;
    return 0;
  }
  return static_cast<ULONG>(left);
}

HRESULT GetInterface(IUnknown* itf, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = itf;
  if (!itf) return E_NOINTERFACE;
  itf->AddRef();
  return S_OK;
}
