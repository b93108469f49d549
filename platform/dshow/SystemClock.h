#pragma once
// The graph's reference clock: the monotonic system clock in 100 ns units. Advise requests are
// served by one timer thread of the clock, started with the first request.
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/com/ComObjectBase.h"
#include "platform/dshow/FilterInterfaces.h"

class SystemClock final : public ComObjectBase, public IReferenceClock {
 public:
  explicit SystemClock(IUnknown* outer) : ComObjectBase(outer) {}
  LV_DELEGATING_UNKNOWN

  // The clock's time without a COM call.
  static REFERENCE_TIME Now();

  HRESULT GetTime(REFERENCE_TIME* time) override;
  // Sets the event once the clock reaches baseTime + streamTime.
  HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event, DWORD_PTR* cookie) override;
  // Releases the semaphore at startTime and every period after it, until Unadvise.
  HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HSEMAPHORE semaphore,
                         DWORD_PTR* cookie) override;
  HRESULT Unadvise(DWORD_PTR cookie) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  struct Advice {
    REFERENCE_TIME due;
    REFERENCE_TIME period;  // 0: once, an event; else a semaphore
    DWORD_PTR handle;
  };

  ~SystemClock() override;
  HRESULT Add(const Advice& advice, DWORD_PTR* cookie);
  void TimerLoop();

  std::mutex lock_;
  std::condition_variable changed_;
  std::map<DWORD_PTR, Advice> advices_;
  DWORD_PTR nextCookie_ = 1;
  bool ending_ = false;
  std::thread timer_;
};
