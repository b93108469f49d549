/*
 * Serves the performance counter as a reference clock and signals handles when their time comes.
 * The advise calls store entries under lock_, and one thread, started by the first of them, sleeps
 * until the earliest is due. Add and Unadvise wake it through changed_ so that it works out its
 * sleep again.
 */
#include "platform/dshow/SystemClock.h"

#include <chrono>
#include <limits>

#include "platform/win32/Clock.h"
#include "platform/win32/Synch.h"

REFERENCE_TIME SystemClock::Now() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

SystemClock::~SystemClock() {
  {
    // Setting the flag under the lock means the thread cannot miss it between its check and its
    // wait. The lock is freed before join because the thread needs it to leave the loop.
    std::lock_guard<std::mutex> lock(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  if (timer_.joinable()) timer_.join();
}

HRESULT SystemClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SystemClock::GetTime(REFERENCE_TIME* time) {
  if (!time) return E_POINTER;
  *time = Now();
  return S_OK;
}

HRESULT SystemClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event, DWORD_PTR* cookie) {
  if (!cookie) return E_POINTER;
  if (!event || baseTime + streamTime <= 0 || streamTime < 0) return E_INVALIDARG;
  // Period 0 marks a one-shot entry, which TimerLoop erases once it has fired.
  return Add({baseTime + streamTime, 0, event}, cookie);
}

HRESULT SystemClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HSEMAPHORE semaphore,
                                    DWORD_PTR* cookie) {
  if (!cookie) return E_POINTER;
  if (!semaphore || startTime < 0 || period <= 0) return E_INVALIDARG;
  return Add({startTime, period, semaphore}, cookie);
}

HRESULT SystemClock::Add(const Advice& advice, DWORD_PTR* cookie) {
  std::lock_guard<std::mutex> lock(lock_);
  *cookie = nextCookie_++;
  advices_[*cookie] = advice;
  if (!timer_.joinable()) timer_ = std::thread([this] { TimerLoop(); });
  changed_.notify_all();
  return S_OK;
}

HRESULT SystemClock::Unadvise(DWORD_PTR cookie) {
  std::lock_guard<std::mutex> lock(lock_);
  // A one-shot advice that has already fired is gone from the map, so its cookie gives S_FALSE.
  if (advices_.erase(cookie) == 0) return S_FALSE;
  changed_.notify_all();
  return S_OK;
}

void SystemClock::TimerLoop() {
  std::unique_lock<std::mutex> lock(lock_);
  while (!ending_) {
    REFERENCE_TIME next = std::numeric_limits<REFERENCE_TIME>::max();
    const REFERENCE_TIME now = Now();
    for (auto it = advices_.begin(); it != advices_.end();) {
      Advice& advice = it->second;
      if (advice.due <= now) {
        const HANDLE handle = reinterpret_cast<HANDLE>(advice.handle);
        if (advice.period == 0) {
          SetEvent(handle);
          it = advices_.erase(it);
          continue;
        }
        ReleaseSemaphore(handle, 1, nullptr);
        // Stepping from the old due time avoids drift, and missed periods are made up one per
        // pass: with due 100, period 30 and now 170, three passes each release the semaphore once
        // and move due to 130, 160 and 190.
        advice.due += advice.period;
      }
      next = std::min(next, advice.due);
      ++it;
    }
    // With no advice left the thread sleeps until notified. Otherwise 100 ns units become
    // nanoseconds: a gap of 10,000 gives 1,000,000 ns, or 1 ms.
    if (next == std::numeric_limits<REFERENCE_TIME>::max())
      changed_.wait(lock);
    else
      changed_.wait_for(lock, std::chrono::nanoseconds((next - now) * 100));
  }
}
