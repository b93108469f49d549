/*
 * Runs a routine on a new thread and tracks whether it is still going. start claims the slot under
 * the lock, run frees it when the routine returns, and stopWait raises the request and polls for
 * that.
 */
#include "publish/rtmpclient/TCThread.h"

#include "platform/win32/Thread.h"

namespace rtmpclient {

bool TCThread::start(Routine routine, void* argument, int priority) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_active) return false;
    m_active = true;
    // Clears a request left by a stopWait on an idle slot, which would otherwise stop the new
    // routine at once.
    m_stopRequest = false;
    m_routine = routine;
    m_argument = argument;
  }
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID self) -> DWORD { return DWORD(run(self)); }, this, 0, nullptr);
  if (!thread) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_active = false;
    return false;
  }
  // Recorded by the platform layer; Linux scheduling stays as it is.
  if (priority == kBelowNormal) SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
  if (priority == kAboveNormal) SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
  CloseHandle(thread);
  return true;
}

unsigned long TCThread::run(void* argument) {
  auto* self = static_cast<TCThread*>(argument);
  self->m_routine(self->m_argument);
  std::lock_guard<std::mutex> lock(self->m_lock);
  self->m_active = false;
  self->m_stopRequest = false;
  return 0;
}

bool TCThread::active() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_active;
}

bool TCThread::stopWait(uint32_t milliseconds) {
  m_stopRequest = true;
  // The wait goes in steps of 20 ms: a limit of 50 gives up at 60, and 0 checks once.
  for (uint32_t waited = 0;; waited += 20) {
    if (!active()) return true;
    if (waited >= milliseconds) return false;
    Sleep(20);
  }
}

}  // namespace rtmpclient
