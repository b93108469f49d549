#pragma once
// The settings face of a pin's own allocator, offered by pins that let a caller configure it.
#include "platform/dshow/SampleInterfaces.h"

namespace RyxFlvSDK {

struct IAllocatorConfig : public IUnknown {
  // The buffer count the pin asks for in GetAllocatorRequirements.
  virtual HRESULT SetBufferCount(LONG count) = 0;
  virtual HRESULT GetBufferCount(LONG* count) = 0;
  // From the notified allocator's current properties; E_FAIL when none is notified.
  virtual HRESULT GetActualBufferCount(LONG* count) = 0;
  virtual HRESULT GetOwnAllocator(IMemAllocator** allocator) = 0;
  virtual HRESULT GetNotifiedAllocator(IMemAllocator** allocator) = 0;
  virtual HRESULT SetFailWhenEmpty(BOOL fail) = 0;
  virtual HRESULT GetFailWhenEmpty(BOOL* fail) = 0;
  // Event codes the pin's allocator hooks report.
  virtual HRESULT SetNoBufferEvent(LONG code) = 0;
  virtual HRESULT GetNoBufferEvent(LONG* code) = 0;
  virtual HRESULT SetNewMaximumEvent(LONG code) = 0;
  virtual HRESULT GetNewMaximumEvent(LONG* code) = 0;
  virtual HRESULT SetWaitBeginEvent(LONG code) = 0;
  virtual HRESULT GetWaitBeginEvent(LONG* code) = 0;
  virtual HRESULT SetWaitEndEvent(LONG code) = 0;
  virtual HRESULT GetWaitEndEvent(LONG* code) = 0;
  virtual HRESULT SetGrowOnDemand(BOOL grow) = 0;
  virtual HRESULT GetGrowOnDemand(BOOL* grow) = 0;
  virtual HRESULT SetGrowEvent(LONG code) = 0;
  virtual HRESULT GetGrowEvent(LONG* code) = 0;

  // The name the engine calls the grow-on-demand switch by.
  HRESULT SetAutoGrow(BOOL grow) { return SetGrowOnDemand(grow); }

 protected:
  ~IAllocatorConfig() = default;
};

}  // namespace RyxFlvSDK

LV_DECLARE_UUID(RyxFlvSDK::IAllocatorConfig, "{CC097E4A-2B07-435F-8DFD-99ABF7A88ACD}");
