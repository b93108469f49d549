/*
 * Keeps the budgets, waits and pauses of one connection, which the scheduler reads and changes
 * directly under this object's lock. Charges and waits record their change first and then ask the
 * scheduler for ticks.
 */
#include "NWMP/NWRateLimiterObject.h"

#include "NWMP/NWRateScheduler.h"

namespace NW {

NWRateLimiterObject::NWRateLimiterObject()
{
    m_waiting[0] = 0;
    m_waiting[1] = 0;
}

NWRateLimiterObject::~NWRateLimiterObject() = default;

NWRateScheduler* NWRateLimiterObject::SetScheduler(NWRateScheduler* scheduler)
{
    NWRateScheduler* previous = m_scheduler;
    m_scheduler = scheduler;
    return previous;
}

void NWRateLimiterObject::Register()
{
    if (m_scheduler != nullptr) m_scheduler->Register(this);
}

void NWRateLimiterObject::Unregister()
{
    if (m_scheduler != nullptr) m_scheduler->Unregister(this);
}

void NWRateLimiterObject::OnRateEvent(int) {}

void NWRateLimiterObject::Consume(int direction, uint64_t bytes)
{
    bool wasFull = false;
    {
        NWMutexLock hold(m_lock);
        int64_t& budget = m_budget[direction];
        const int64_t before = budget;
        // A charge that is not covered leaves no debt: 100 less 150 gives 0.
        budget = budget >= 0 && uint64_t(budget) >= bytes ? budget - int64_t(bytes) : 0;
        if (budget != before) {
            wasFull = m_full[direction];
            m_full[direction] = false;
        }
    }
    // Called after the limiter's lock is released, because the scheduler takes its own lock first
    // and the limiter's second.
    if (wasFull) NeedTicks();
}

uint32_t NWRateLimiterObject::WaitForBudget(int direction, uint64_t bytes, uint32_t flag)
{
    {
        NWMutexLock hold(m_lock);
        m_wanted[direction] = bytes;
    }
    // The flag is raised after the amount is stored, so a tick that sees the flag finds the
    // amount.
    uint32_t previous = m_waiting[direction].exchange(flag);
    if (flag != 0) NeedTicks();
    return previous;
}

uint32_t NWRateLimiterObject::SetPause(int direction, uint32_t milliseconds, bool on)
{
    {
        NWMutexLock hold(m_lock);
        m_pause[direction] = on ? 1 : 0;
        // 300 ms give 549 / 250 = 2 ticks.
        m_pauseTicks[direction] = on ? (milliseconds + 249) / 250 : 0;
    }
    uint32_t previous = m_waiting[direction].exchange(on ? 1 : 0);
    if (on) NeedTicks();
    return previous;
}

void NWRateLimiterObject::NeedTicks()
{
    if (m_scheduler != nullptr) m_scheduler->NeedTicks();
}

int64_t NWRateLimiterObject::GetBudget(int direction)
{
    NWMutexLock hold(m_lock);
    return m_budget[direction];
}

}  // namespace NW
