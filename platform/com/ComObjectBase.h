#pragma once
// Base of an aggregatable COM object: the inner (non-delegating) unknown with its reference
// count, and the controlling unknown (the outer object's when aggregated, else the inner one).
//
// A derived class answers its interfaces in NonDelegatingQueryInterface (through GetInterface)
// and puts LV_DELEGATING_UNKNOWN in each of its interface implementations, so that every
// interface's IUnknown methods go to the controlling unknown. The count starts at 1: the
// creator's reference, which CreateAggregatable hands over or drops.
#include <atomic>
#include <new>
#include <utility>

#include "platform/com/Unknown.h"

class ComObjectBase {
 public:
  ComObjectBase(const ComObjectBase&) = delete;
  ComObjectBase& operator=(const ComObjectBase&) = delete;

  // The non-delegating unknown: what an aggregating object holds and what QI(IID_IUnknown) gives.
  IUnknown* GetInner() { return &inner_; }
  IUnknown* GetOwner() const { return owner_; }

 protected:
  explicit ComObjectBase(IUnknown* outer) : owner_(outer ? outer : &inner_) {}
  virtual ~ComObjectBase() = default;

  // Answers IID_IUnknown with the inner unknown; derived classes add theirs and call this last.
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv);
  // References the object holds on itself (parts that count on their owner, a cycle). The inner
  // Release destroys the object once no more than these are left.
  virtual LONG SelfReferences() const { return 0; }

 private:
  class Inner final : public IUnknown {
   public:
    explicit Inner(ComObjectBase& object) : object_(object) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

   private:
    ComObjectBase& object_;
  };

  Inner inner_{*this};
  std::atomic<LONG> references_{1};
  IUnknown* const owner_;
};

// Hands out an interface of the object: AddRef through it and store it.
HRESULT GetInterface(IUnknown* itf, void** ppv);

// The delegating IUnknown methods of an interface implemented by a ComObjectBase.
#define LV_DELEGATING_UNKNOWN                                                                    \
  HRESULT QueryInterface(REFIID riid, void** ppv) override {                                     \
    return GetOwner()->QueryInterface(riid, ppv);                                                \
  }                                                                                              \
  ULONG AddRef() override { return GetOwner()->AddRef(); }                                       \
  ULONG Release() override { return GetOwner()->Release(); }

// The creation rule of aggregatable objects: an outer unknown may ask only for IID_IUnknown
// (else E_INVALIDARG and a cleared out pointer); E_OUTOFMEMORY when construction fails; else
// the inner unknown's answer for riid, with the creator's reference dropped, so a failed query
// leaves no object alive. T is constructed as T(outer, args...).
template <class T, class... Args>
HRESULT CreateAggregatable(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
  if (!ppv) return E_POINTER;
  if (outer && riid != IID_IUnknown) {
    *ppv = nullptr;
    return E_INVALIDARG;
  }
  T* object = new (std::nothrow) T(outer, std::forward<Args>(args)...);
  if (!object) return E_OUTOFMEMORY;
  IUnknown* inner = object->GetInner();
  HRESULT hr = inner->QueryInterface(riid, ppv);
  inner->Release();
  return hr;
}
