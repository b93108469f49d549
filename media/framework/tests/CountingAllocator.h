#pragma once
// An IMemAllocator that only counts Commit and Decommit and keeps the last properties, for
// checking what a pin asks of the allocator it uses. Not counted: it lives on the test's stack.
#include <atomic>

#include "platform/dshow/SampleInterfaces.h"

class CountingAllocator : public IMemAllocator {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
      *ppv = static_cast<IMemAllocator*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }

  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
    requested = *request;
    if (actual) *actual = *request;
    return S_OK;
  }
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override {
    *properties = requested;
    return S_OK;
  }
  HRESULT Commit() override {
    ++commits;
    return commitResult;
  }
  HRESULT Decommit() override {
    ++decommits;
    return S_OK;
  }
  HRESULT GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_NOTIMPL; }
  HRESULT ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }

  std::atomic<LONG> references{0};
  int commits = 0;
  int decommits = 0;
  HRESULT commitResult = S_OK;
  ALLOCATOR_PROPERTIES requested{};
};
