#pragma once
// A thread slot: runs one routine at a time on a thread of its own, with a stop request the
// routine polls.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace rtmpclient {

class TCThread {
 public:
  using Routine = void (*)(void* argument);
  enum Priority { kNormal = 0, kBelowNormal = 1, kAboveNormal = 2 };

  TCThread() = default;
  ~TCThread() { stopWait(2000); }
  TCThread(const TCThread&) = delete;
  TCThread& operator=(const TCThread&) = delete;

  bool start(Routine routine, void* argument, int priority = kNormal);
  // Asks the routine to stop and waits up to milliseconds for it to end; true when it has.
  bool stopWait(uint32_t milliseconds);
  bool active();
  bool stopRequested() const { return m_stopRequest.load(); }

 private:
  static unsigned long run(void* self);

  std::atomic<bool> m_stopRequest{false};
  std::mutex m_lock;
  bool m_active = false;
  Routine m_routine = nullptr;
  void* m_argument = nullptr;
};

}  // namespace rtmpclient
