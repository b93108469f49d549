#include "media/framework/TimerService.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

class OneSecondTicks final : public TimerTickSource {
 public:
  bool WaitForTick(ryxcommon::OS::Event& stop) override {
    stop.Lock(1000);
    return stop.TimedOut();
  }
};

OneSecondTicks g_oneSecondTicks;

}  // namespace

// The timer thread: waits for each tick and lets the service count and call its timers. It stops
// at its stop event, never by being killed, so it never ends inside a sink or holding the lock.
class CTimerThread final : public ryxcommon::OS::Thread {
 public:
  explicit CTimerThread(TimerService* service) : Thread(false), m_service(service), m_stop(true) {}
  ~CTimerThread() override { Close(); }

  void RequestStop() { m_stop.Set(); }
  bool IsCurrentThread() const { return m_id.load() == std::this_thread::get_id(); }

 protected:
  DWORD ThreadProc() override {
    m_id = std::this_thread::get_id();
    while (m_service->m_ticks->WaitForTick(m_stop)) m_service->Tick(this);
    return 0;
  }

 private:
  TimerService* m_service;
  ryxcommon::OS::Event m_stop;
  std::atomic<std::thread::id> m_id;
};

TimerService::TimerService() : m_ticks(&g_oneSecondTicks) {}

TimerService::TimerService(TimerTickSource& ticks) : m_ticks(&ticks) {}

TimerService::~TimerService() {
  CTimerThread* thread;
  {
    ryxcommon::OS::Lock lock(&m_lock);
    thread = DetachThread();
  }
  delete thread;
  ReapEndedThreads();
}

bool TimerService::AddTimer(int32_t period, uint32_t id, TimerSink* sink) {
  if (!sink) return false;
  ReapEndedThreads();
  ryxcommon::OS::Lock lock(&m_lock);
  m_timers.push_back(TimerEntry{period, id, sink, 0, false});
  if (!m_thread) {
    m_thread = new CTimerThread(this);
    if (!m_thread->Create()) {
      delete m_thread;
      m_thread = nullptr;
      m_timers.pop_back();
      return false;
    }
  }
  return true;
}

void TimerService::RemoveTimer(uint32_t id) {
  CTimerThread* ending = nullptr;
  {
    ryxcommon::OS::Lock lock(&m_lock);
    const auto it =
        std::find_if(m_timers.begin(), m_timers.end(), [id](const TimerEntry& e) { return !e.removed && e.id == id; });
    if (it != m_timers.end()) {
      if (m_ticking)
        it->removed = true;
      else
        m_timers.erase(it);
    }
    const bool anyLeft = std::any_of(m_timers.begin(), m_timers.end(), [](const TimerEntry& e) { return !e.removed; });
    if (!anyLeft) ending = DetachThread();
  }
  if (ending) EndThread(ending);
  ReapEndedThreads();
}

// Called with the lock held: the thread is no longer the service's and will not call a sink again.
CTimerThread* TimerService::DetachThread() {
  CTimerThread* thread = m_thread;
  m_thread = nullptr;
  if (thread) thread->RequestStop();
  return thread;
}

// Waits for the thread outside the lock, because a tick in progress needs it. A thread cannot wait
// for itself: when the last timer is removed from its own callback it is joined later.
void TimerService::EndThread(CTimerThread* thread) {
  if (thread->IsCurrentThread()) {
    ryxcommon::OS::Lock lock(&m_lock);
    m_ended.push_back(thread);
    return;
  }
  delete thread;
}

void TimerService::ReapEndedThreads() {
  std::vector<CTimerThread*> done;
  {
    ryxcommon::OS::Lock lock(&m_lock);
    for (auto it = m_ended.begin(); it != m_ended.end();) {
      if ((*it)->IsCurrentThread()) {
        ++it;
      } else {
        done.push_back(*it);
        it = m_ended.erase(it);
      }
    }
  }
  for (CTimerThread* thread : done) delete thread;
}

void TimerService::Tick(CTimerThread* thread) {
  ryxcommon::OS::Lock lock(&m_lock);
  if (thread != m_thread) return;
  m_ticking = true;
  for (TimerEntry& entry : m_timers) {
    if (entry.removed) continue;
    if (++entry.elapsed == entry.period) {
      entry.elapsed = 0;
      try {
        entry.sink->OnTimer(entry.id);
      } catch (...) {
        // A failing sink must not stop the other timers or the thread.
      }
      if (thread != m_thread) break;  // a callback removed the last timer
    }
  }
  m_ticking = false;
  m_timers.remove_if([](const TimerEntry& e) { return e.removed; });
}
