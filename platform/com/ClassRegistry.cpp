/*
 * Keeps class factories in one process-wide list under a mutex and creates objects through them.
 * CoCreateInstance gets the factory from CoGetClassObject, which checks the apartment, then the
 * context, then the list. The factory's QueryInterface and CreateInstance are called on a counted
 * reference after the lock is released, so a factory may use the registry itself, and a revocation
 * meanwhile does not destroy it.
 */
#include "platform/com/ClassRegistry.h"

#include <mutex>
#include <vector>

#include "platform/com/Apartment.h"
#include "platform/com/ComPtr.h"

namespace {

struct Registration {
  CLSID clsid;
  DWORD cookie;
  ComPtr<IUnknown> factory;
};

struct Registry {
  std::mutex lock;
  std::vector<Registration> entries;
  DWORD nextCookie = 1;
};

Registry& TheRegistry() {
  // Constructed on first use, so factories can be registered from static initialisers in any
  // order.
  static Registry registry;
  return registry;
}

ComPtr<IUnknown> FindFactory(REFCLSID clsid) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.lock);
  // Searches from the newest entry; once that is revoked, an earlier registration of the same
  // CLSID answers again.
  for (auto it = registry.entries.rbegin(); it != registry.entries.rend(); ++it)
    if (it->clsid == clsid) return it->factory;
  return {};
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.lock);
  *cookie = registry.nextCookie++;
  registry.entries.push_back({clsid, *cookie, factory});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  // Must stay declared before the lock: locals are destroyed in reverse order, and a factory whose
  // last Release called the registry under the lock would block on the mutex.
  ComPtr<IUnknown> released;  // let go after the registry lock
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.lock);
  for (auto it = registry.entries.begin(); it != registry.entries.end(); ++it) {
    if (it->cookie == cookie) {
      released = std::move(it->factory);
      registry.entries.erase(it);
      return S_OK;
    }
  }
  return CO_E_OBJNOTREG;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD classContext, LPVOID, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!CoIsThreadInitialized()) return CO_E_NOTINITIALIZED;
  if (!(classContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  ComPtr<IUnknown> factory = FindFactory(clsid);
  if (!factory) return REGDB_E_CLASSNOTREG;
  return factory->QueryInterface(riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD classContext, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, classContext, nullptr, IID_IClassFactory, factory.ppv());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, ppv);
}
