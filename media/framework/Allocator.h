#pragma once
// The IMemAllocator that every pin of our filters embeds. Unlike the stock allocator it grows
// the pool by default instead of blocking, reports waits, failures, growth and new highs to its
// pin, and locks with the owning filter's mutex, so a thread that holds the filter lock can take
// a buffer.
#include <atomic>
#include <map>

#include "platform/dshow/SampleInterfaces.h"
#include "platform/win32/Types.h"

namespace RyxFlvSDK {

class Allocator final : public IMemAllocator {
 public:
  // The owning pin's face. The allocator lives inside the pin and takes no reference on it; every
  // sample handed out holds one, so the filter outlives its samples.
  struct pin_t {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // A recursive Win32 mutex that serves as this allocator's lock (the filter mutex).
    virtual HANDLE GetMutexHandle() = 0;
    virtual void OnWaitBegin(LONG buffersInUse) = 0;
    virtual void OnWaitEnd() = 0;
    virtual void OnNoBuffer() = 0;
    virtual void OnNewMaximum(LONG maximumInUse, LONG bufferCount) = 0;
    virtual void OnGrow(LONG bufferCount) = 0;

   protected:
    ~pin_t() = default;
  };

  class Sample;

  explicit Allocator(pin_t* owner);
  ~Allocator();
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  // IUnknown: the count is the owner's.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IMemAllocator
  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  // The times are ignored; of the flags only AM_GBF_NOWAIT counts.
  HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT ReleaseBuffer(IMediaSample* sample) override;

  // With fail-when-empty an empty pool gives VFW_E_TIMEOUT at once; with grow-on-demand (the
  // default) it gains one buffer; with neither GetBuffer waits for a release.
  HRESULT SetFailWhenEmpty(BOOL fail);
  HRESULT GetFailWhenEmpty(BOOL* fail);
  HRESULT SetGrowOnDemand(BOOL grow);
  HRESULT GetGrowOnDemand(BOOL* grow);

 private:
  class Lock;

  // Adds one buffer to the free list; false when out of memory.
  bool CreateBuffer();
  void DestroyFreeList();

  pin_t* owner_;
  HANDLE bufferReleased_;  // auto-reset
  Sample* freeList_ = nullptr;
  bool failWhenEmpty_ = false;
  bool growOnDemand_ = true;
  LONG bufferCount_ = 0;
  LONG bufferSize_ = 0;  // 0: not set
  LONG alignment_ = 0;
  LONG prefix_ = 0;
  bool committed_ = false;
  LONG buffersInUse_ = 0;
  LONG highestInUse_ = 0;
  LONG freeCount_ = 0;
  LONG freeListCap_ = 0x7FFFFFFF;
  ULONGLONG nextSerial_ = 0;
  // Samples made before the latest Commit are destroyed when they come back, so a pool never
  // holds buffers of older properties.
  ULONGLONG generation_ = 0;
  std::map<ULONGLONG, Sample*> inUse_;
};

}  // namespace RyxFlvSDK
