#pragma once
// What both multiplexer inputs share: the receiving side of the allocator handshake, batch
// delivery, the settings of the pin's own allocator and the allocator's hooks, which reach the
// advised RyxFlvSDK::IAllocatorNotifySink sinks and, for codes from EC_USER on, the graph.
#include "flvmuxlib/Pin.h"
#include "media/framework/IAllocatorConfig.h"

namespace RyxFlvMux {

class Inpin : public Pin, public IMemInputPin, public RyxFlvSDK::IAllocatorConfig {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // IPin
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  // The output pin.
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IMemInputPin
  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  // The configured count, any size, alignment 1 and a prefix of 2 (room for the video tag header).
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  HRESULT ReceiveCanBlock() override;

  // RyxFlvSDK::IAllocatorConfig
  HRESULT SetBufferCount(LONG count) override;
  HRESULT GetBufferCount(LONG* count) override;
  HRESULT GetActualBufferCount(LONG* count) override;
  HRESULT GetOwnAllocator(IMemAllocator** allocator) override;
  HRESULT GetNotifiedAllocator(IMemAllocator** allocator) override;
  HRESULT SetFailWhenEmpty(BOOL fail) override;
  HRESULT GetFailWhenEmpty(BOOL* fail) override;
  HRESULT SetNoBufferEvent(LONG code) override;
  HRESULT GetNoBufferEvent(LONG* code) override;
  HRESULT SetNewMaximumEvent(LONG code) override;
  HRESULT GetNewMaximumEvent(LONG* code) override;
  HRESULT SetWaitBeginEvent(LONG code) override;
  HRESULT GetWaitBeginEvent(LONG* code) override;
  HRESULT SetWaitEndEvent(LONG code) override;
  HRESULT GetWaitEndEvent(LONG* code) override;
  HRESULT SetGrowOnDemand(BOOL grow) override;
  HRESULT GetGrowOnDemand(BOOL* grow) override;
  HRESULT SetGrowEvent(LONG code) override;
  HRESULT GetGrowEvent(LONG* code) override;

  // The allocator's hooks.
  void OnWaitBegin(LONG buffersInUse) override;
  void OnWaitEnd() override;
  void OnNoBuffer() override;
  void OnNewMaximum(LONG maximumInUse, LONG bufferCount) override;
  void OnGrow(LONG bufferCount) override;

  // The prefix bytes in front of every payload of the notified allocator (0 without one).
  LONG NotifiedPrefix();

 protected:
  Inpin(Filter* filter, LPCWSTR id);

  // Keeps the connecting pin and the connection type; with the filter mutex held.
  void CompleteConnection(IPin* connector, const ryxcommon::DS::MediaType& type);
  // Clears what the pin derived from its connection; with the filter mutex held.
  virtual void ForgetConnection() = 0;

  LONG m_bufferCount = 0;

 private:
  enum Hook { kNoBuffer, kNewMaximum, kWaitBegin, kWaitEnd, kGrow, kHookCount };
  HRESULT SetEvent(Hook hook, LONG code);
  HRESULT GetEvent(Hook hook, LONG* code);
  void RaiseGraphEvent(Hook hook, LONG first, LONG second);

  LONG m_events[kHookCount] = {};
};

}  // namespace RyxFlvMux
