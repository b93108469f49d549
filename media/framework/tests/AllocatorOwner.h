#pragma once
// A pin stand-in for allocator tests: a real recursive Win32 mutex as the lock, a reference count
// and counters for every hook, safe to read from any thread.
#include <atomic>

#include "media/framework/Allocator.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Synch.h"

class AllocatorOwner : public RyxFlvSDK::Allocator::pin_t {
 public:
  AllocatorOwner() : mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {}
  ~AllocatorOwner() { CloseHandle(mutex_); }

  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  HANDLE GetMutexHandle() override { return mutex_; }
  void OnWaitBegin(LONG buffersInUse) override {
    lastInUseAtWait = buffersInUse;
    ++waitBegins;
  }
  void OnWaitEnd() override { ++waitEnds; }
  void OnNoBuffer() override { ++noBuffers; }
  void OnNewMaximum(LONG maximumInUse, LONG bufferCount) override {
    lastMaximum = maximumInUse;
    lastMaximumCount = bufferCount;
    ++newMaximums;
  }
  void OnGrow(LONG bufferCount) override {
    lastGrowCount = bufferCount;
    ++grows;
  }

  std::atomic<LONG> references{0};
  std::atomic<int> waitBegins{0}, waitEnds{0}, noBuffers{0}, newMaximums{0}, grows{0};
  std::atomic<LONG> lastInUseAtWait{-1}, lastMaximum{-1}, lastMaximumCount{-1}, lastGrowCount{-1};

 private:
  HANDLE mutex_;
};
