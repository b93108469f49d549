/*
 * Supplies a counting object that can live alone or inside another, an outer object that builds
 * one in its constructor and forwards its interface, and a factory that creates counters on
 * request. In the two ComObjectBase classes, NonDelegatingQueryInterface answers the interfaces
 * they add and leaves the rest to the base.
 */
#pragma once
// Small COM objects for the COM tests: an aggregatable object with one interface, and an outer
// object that aggregates it.
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComObjectBase.h"
#include "platform/com/ComPtr.h"

struct ICounter : public IUnknown {
  virtual int Next() = 0;

 protected:
  // Protected and non-virtual, so code holding an ICounter pointer cannot delete it and must end
  // its use with Release.
  ~ICounter() = default;
};
LV_DECLARE_UUID(ICounter, "{6B1D63B0-2E0C-4C8B-9C59-0A6B3E1F0001}");

struct IOuter : public IUnknown {
  virtual int Id() = 0;

 protected:
  ~IOuter() = default;
};
LV_DECLARE_UUID(IOuter, "{6B1D63B0-2E0C-4C8B-9C59-0A6B3E1F0002}");

// Raised by the Counter constructor and lowered by its destructor, so a return to the earlier
// value shows that the counters were destroyed.
inline int g_countersAlive = 0;

class Counter final : public ComObjectBase, public ICounter {
 public:
  explicit Counter(IUnknown* outer) : ComObjectBase(outer) { ++g_countersAlive; }
  ~Counter() override { --g_countersAlive; }
  LV_DELEGATING_UNKNOWN
  int Next() override { return ++value_; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == uuidof<ICounter>()) return GetInterface(static_cast<ICounter*>(this), ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  int value_ = 0;
};

// Aggregates a Counter and exposes its ICounter as its own.
class Outer final : public ComObjectBase, public IOuter {
 public:
  explicit Outer(IUnknown* outer) : ComObjectBase(outer) {
    // COM requires IUnknown to be the interface requested when aggregating; the inner object's own
    // unknown, kept here, controls its lifetime.
    CreateAggregatable<Counter>(GetOwner(), IID_IUnknown, inner_.ppv());
  }
  LV_DELEGATING_UNKNOWN
  int Id() override { return 7; }
  IUnknown* InnerCounter() const { return inner_.get(); }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == uuidof<IOuter>()) return GetInterface(static_cast<IOuter*>(this), ppv);
    if (riid == uuidof<ICounter>()) return inner_->QueryInterface(riid, ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  ComPtr<IUnknown> inner_;
};

class CounterFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) return GetInterface(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  // Only counts and never deletes, so whoever declares the factory decides its lifetime and can
  // read the balance in references.
  ULONG Release() override { return --references; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return CreateAggregatable<Counter>(outer, riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  ULONG references = 1;
};
