#pragma once
// Class factories registered by CLSID, and CoCreateInstance over them. Our components register
// their factories at start-up; a CLSID nobody registered gives REGDB_E_CLASSNOTREG, as on a
// Windows machine without that component.
#include "platform/com/Unknown.h"

struct IClassFactory : public IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};
LV_DECLARE_UUID(IClassFactory, "{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = uuidof<IClassFactory>();

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER;

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// Registers a factory (the registry keeps a reference) for in-process creation from any thread;
// the cookie revokes it. A later registration of the same CLSID is found first.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD classContext, DWORD flags, DWORD* cookie);
// CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);

// The registered factory, asked for riid. Needs an apartment (CO_E_NOTINITIALIZED otherwise).
HRESULT CoGetClassObject(REFCLSID clsid, DWORD classContext, LPVOID serverInfo, REFIID riid, void** ppv);
// Creates through the factory's CreateInstance. *ppv is cleared first. Only in-process contexts
// exist here: a context without CLSCTX_INPROC bits, or an unregistered CLSID, gives
// REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD classContext, REFIID riid, void** ppv);
