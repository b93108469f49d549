#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "media/framework/SyncObject.h"
#include "media/framework/Thread.h"

// What a timer calls, with the id it was registered under, on the timer thread.
class TimerSink {
 public:
  virtual void OnTimer(uint32_t id) = 0;

 protected:
  ~TimerSink() = default;
};

// What the timer thread waits on between ticks: one second, unless a test supplies its own clock.
class TimerTickSource {
 public:
  virtual ~TimerTickSource() = default;
  // Returns true at the next tick, false as soon as stop is set.
  virtual bool WaitForTick(ryxcommon::OS::Event& stop) = 0;
};

class CTimerThread;

// Periodic callbacks in whole seconds on one shared thread, which runs only while a timer exists.
class TimerService {
 public:
  TimerService();
  explicit TimerService(TimerTickSource& ticks);
  ~TimerService();

  // A period of 0 or less never fires. False for a null sink or when the thread cannot be started.
  bool AddTimer(int32_t period, uint32_t id, TimerSink* sink);
  // Removes the first timer with that id; once this returns, its sink is not called again, and
  // when it was the last timer the thread has ended (unless called from a callback on it).
  void RemoveTimer(uint32_t id);

 private:
  friend class CTimerThread;

  struct TimerEntry {
    int32_t period;
    uint32_t id;
    TimerSink* sink;
    int32_t elapsed;
    bool removed;  // removed during a tick; erased when the tick ends
  };

  void Tick(CTimerThread* thread);
  CTimerThread* DetachThread();
  void EndThread(CTimerThread* thread);
  void ReapEndedThreads();

  CTimerThread* m_thread = nullptr;
  std::list<TimerEntry> m_timers;
  ryxcommon::OS::CriticalSection m_lock;
  TimerTickSource* m_ticks;
  bool m_ticking = false;
  // Threads told to stop from inside their own callback; joined later from another thread.
  std::vector<CTimerThread*> m_ended;
};
