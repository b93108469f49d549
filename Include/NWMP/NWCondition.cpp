/*
 * Queues waiting threads in a list linked through the threads themselves and wakes them by posting
 * their semaphores. A waiter enters the list before it gives up the bound lock, then sleeps.
 * Signal and Broadcast unlink and post under m_lock, so m_waiting tells a timed-out waiter whether
 * a post is meant for it. A signal with no waiter queued leaves nothing behind.
 */
#include "NWMP/NWCondition.h"

#include "NWMP/NWThread.h"
#include "NWMP/NWTime.h"

namespace NW {

void NWCondition::Append(NWThread* thread)
{
    thread->m_nextWaiter = nullptr;
    thread->m_prevWaiter = m_last;
    if (m_last)
        m_last->m_nextWaiter = thread;
    else
        m_first = thread;
    m_last = thread;
    thread->m_waiting = true;
}

void NWCondition::Unlink(NWThread* thread)
{
    (thread->m_prevWaiter ? thread->m_prevWaiter->m_nextWaiter : m_first) = thread->m_nextWaiter;
    (thread->m_nextWaiter ? thread->m_nextWaiter->m_prevWaiter : m_last) = thread->m_prevWaiter;
    thread->m_nextWaiter = thread->m_prevWaiter = nullptr;
    thread->m_waiting = false;
}

NWThread* NWCondition::TakeFirst()
{
    NWThread* thread = m_first;
    if (thread) Unlink(thread);
    return thread;
}

int NWCondition::WaitFor(uint64_t milliseconds)
{
    NWCurrentThread self;
    {
        NWMutexLock hold(m_lock);
        Append(self.Get());
    }
    m_bound->Unlock();
    int woken;
    try {
        woken = self->m_wakeup.Wait(milliseconds);
        if (!woken) {
            m_lock.Lock();
            bool stillWaiting = self->m_waiting;
            if (stillWaiting) Unlink(self.Get());
            m_lock.Unlock();
            // A Signal took this thread off the queue after the time-out: consume its release.
            if (!stillWaiting) {
                // Signal posts before it frees m_lock, so this returns at once; left unconsumed,
                // the post would end the thread's next wait early.
                self->m_wakeup.Wait();
                woken = 1;
            }
        }
    } catch (...) {
        {
            NWMutexLock hold(m_lock);
            if (self->m_waiting) Unlink(self.Get());
        }
        m_bound->Lock();
        throw;
    }
    // Taken with m_lock free: holding m_lock here could deadlock with a thread that signals under
    // the bound lock.
    m_bound->Lock();
    return woken;
}

void NWCondition::Wait() { WaitFor(NW_WAIT_FOREVER); }

int NWCondition::TimedWait(uint32_t seconds, uint32_t nanoseconds)
{
    // Fractions of a millisecond are cut: 2 s and 500999999 ns wait 2500 ms.
    return WaitFor(uint64_t(seconds) * 1000 + nanoseconds / 1000000);
}

void NWCondition::Signal()
{
    NWMutexLock hold(m_lock);
    if (NWThread* thread = TakeFirst()) thread->m_wakeup.Post();
}

void NWCondition::Broadcast()
{
    NWMutexLock hold(m_lock);
    while (NWThread* thread = TakeFirst()) thread->m_wakeup.Post();
}

int nw_cond_wait_until(NWCondition* condition, uint64_t deadline)
{
    constexpr uint64_t kMaxSeconds = 4294967295u;
    uint64_t now = 0;
    nw_time_now(&now);
    // Up to whole milliseconds, which the wait counts in: a rest below one would end the wait at
    // once, and a waiter such as the timer thread would spin until its deadline.
    uint64_t remainingUs = deadline > now ? (deadline - now + 9999) / 10000 * 1000 : 0;
    uint32_t seconds, nanoseconds;
    // A deadline 25000 units (2.5 ms) ahead gives 3000 us here, so 0 s and 3000000 ns. Longer
    // waits are capped at the largest 32-bit second count.
    if (remainingUs / 1000000 > kMaxSeconds) {
        seconds = static_cast<uint32_t>(kMaxSeconds);
        nanoseconds = 0;
    } else {
        seconds = static_cast<uint32_t>(remainingUs / 1000000);
        nanoseconds = static_cast<uint32_t>(remainingUs % 1000000) * 1000;
    }
    return condition->TimedWait(seconds, nanoseconds) ? 0 : 2;
}

}  // namespace NW
