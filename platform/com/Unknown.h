#pragma once
// IUnknown: the base of every COM interface. Objects are destroyed by their last Release, never
// by delete through an interface pointer.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  // The typed form: QueryInterface(&ptr) asks for uuidof<Q>().
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));
  }

 protected:
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

LV_DECLARE_UUID(IUnknown, "{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IUnknown = uuidof<IUnknown>();
