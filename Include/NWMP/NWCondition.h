#pragma once
// A condition variable that parks each waiter on its own thread's semaphore, in first-come order:
// Signal wakes the longest waiter. Every wait is made with the bound lock held, and the lock is
// held again when the wait returns, woken or timed out.

#include <cstdint>

#include "NWMP/NWMutex.h"

namespace NW {

class NWThread;

class NWCondition {
public:
    NWCondition() = default;
    NWCondition(const NWCondition&) = delete;
    NWCondition& operator=(const NWCondition&) = delete;

    // Binds the lock that callers hold around every wait.
    void Init(NWMutex* bound) { m_bound = bound; }
    void Wait();
    // 1 when woken, 0 on time-out.
    int TimedWait(uint32_t seconds, uint32_t nanoseconds);
    void Signal();
    void Broadcast();

private:
    // Waits on the calling thread's semaphore for at most the given milliseconds.
    int WaitFor(uint64_t milliseconds);
    void Append(NWThread* thread);
    void Unlink(NWThread* thread);
    NWThread* TakeFirst();

    NWMutex* m_bound = nullptr;
    NWMutex m_lock;
    NWThread* m_first = nullptr;
    NWThread* m_last = nullptr;
};

// Waits until the deadline (a 100-ns time value); 0 when woken, 2 on time-out.
int nw_cond_wait_until(NWCondition* condition, uint64_t deadline);

}  // namespace NW
