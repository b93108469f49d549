/*
 * Shares bandwidth among connections by adding to their byte budgets on a periodic timer whose
 * callback runs on the scheduler's own task. A tick refills both directions, hands surplus to
 * limiters below the cap, wakes waiters that may go on and, if nothing is left to do, stops the
 * timer. Budgets live in the limiters, so the lock order is scheduler first, limiter second.
 * Limiters must be unregistered before they are destroyed, since the lists here hold plain
 * pointers to them.
 */
#include "NWMP/NWRateScheduler.h"

#include <algorithm>

#include "NWMP/NWRateLimiterObject.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTimer.h"

namespace NW {

namespace {

constexpr uint64_t kTickPeriod = NWRateScheduler::kTickMs * 10000;  // in 100-ns units

// How many ticks' worth of the direction's total one budget may save up.
uint64_t CapFactor(uint32_t mode) { return mode == 1 ? 8 : mode == 2 ? 20 : 4; }

}  // namespace

NWRateScheduler::NWRateScheduler() = default;

NWRateScheduler::~NWRateScheduler()
{
    while (!m_registered.IsEmpty()) delete m_registered.RemoveHead();
}

int NWRateScheduler::Start(NWTaskMgr* taskManager, NWTimerMgr* timerManager)
{
    m_timerManager = timerManager;
    NWTask* task;
    try {
        task = new NWTask;
    } catch (...) {
        return 1;
    }
    if (int code = task->Bind(taskManager, 0)) {
        delete task;
        return code;
    }
    m_task = task;
    if (int code = m_task->AddHandler(&NWRateScheduler::_TaskClosed, this)) {
        NWTask::Release(&m_task);
        m_taskClosed.Wait();
        return code;
    }
    try {
        m_timer = new NWTimer;
    } catch (...) {
        // The close handler uses this object, so a failed start waits for it before returning to a
        // caller who may delete the scheduler.
        NWTask::Release(&m_task);
        m_taskClosed.Wait();
        return 34;
    }
    if (m_timer->Start(timerManager, NWTimer::kPeriodic, nullptr, &kTickPeriod, m_task,
                       &NWRateScheduler::_TimerCallback, this) != 0) {
        NWTimer::Release(&m_timer);
        NWTask::Release(&m_task);
        m_taskClosed.Wait();
        return 34;
    }
    return 0;
}

void NWRateScheduler::Destroy(NWRateScheduler** scheduler)
{
    NWRateScheduler* destroyed = *scheduler;
    if (destroyed == nullptr) return;
    {
        // A late NeedTicks finds no timer to start.
        NWMutexLock hold(destroyed->m_lock);
        NWTimer::Release(&destroyed->m_timer);
    }
    // Waited for outside the lock: a tick still running needs the lock to finish, and the
    // scheduler may be deleted only after the task has closed.
    if (destroyed->m_task != nullptr) {
        NWTask::Release(&destroyed->m_task);
        destroyed->m_taskClosed.Wait();
    }
    delete destroyed;
    *scheduler = nullptr;
}

uint64_t NWRateScheduler::SetLimit(int directionFlag, int totalFlag, uint64_t kibPerSecond)
{
    NWMutexLock hold(m_lock);
    // Direction flag 0 with total flag 1 gives index 2, the total of direction 1.
    uint64_t& limit = m_limits[(directionFlag ? 0 : 2) + (totalFlag ? 0 : 1)];
    uint64_t previous = limit;
    limit = kibPerSecond;
    m_limitsSet = true;
    NeedTicksLocked();
    return previous;
}

uint64_t NWRateScheduler::TotalBytes(int direction) const
{
    uint64_t limit = m_limits[direction * 2];
    // Unlimited is a large number rather than a special case: it still passes through the
    // arithmetic and grants 1073741823 bytes per tick.
    return m_limitsSet && limit != 0 ? limit * 1024 : kUnlimited;
}

uint64_t NWRateScheduler::PerConnectionBytes(int direction) const
{
    uint64_t limit = m_limits[direction * 2 + 1];
    return m_limitsSet && limit != 0 ? limit * 1024 : kUnlimited;
}

// A total of 1024 KiB/s is 262144 bytes per tick, or 65536 for each of four limiters; a
// per-connection limit of 128 KiB/s lowers that to 32768. The result is at least 1, so a budget
// below its cap keeps growing.
uint64_t NWRateScheduler::Share(int direction) const
{
    uint64_t count = std::max<uint64_t>(1, m_registered.GetCount());
    uint64_t share = TotalBytes(direction) * kTickMs / 1000 / count;
    share = std::min(share, PerConnectionBytes(direction) / 4);
    return std::max<uint64_t>(share, 1);
}

void NWRateScheduler::Register(NWRateLimiterObject* limiter)
{
    NWMutexLock hold(m_lock);
    // Added before the shares are computed, so the count they are divided by includes the newcomer
    // and is not zero.
    m_registered.AddTail(new Item(limiter));
    for (int d = 0; d < 2; ++d) {
        uint64_t share = std::min(TotalBytes(d) / 4 / m_registered.GetCount(), PerConnectionBytes(d) / 4);
        int64_t budget = int64_t(share);
        // What limiters that left this tick had used of their shares is not granted again (a
        // total limit only: without one, short connections coming and going are never held).
        if (m_carry[d] > 0 && TotalBytes(d) != kUnlimited) {
            // A budget of 1000 with a carry of 300 starts at 700 and uses the carry up; a carry of
            // 1500 leaves 0 and stays for the next newcomer.
            if (budget >= m_carry[d]) {
                budget -= m_carry[d];
                m_carry[d] = 0;
            } else {
                budget = 0;
            }
        }
        NWMutexLock holdLimiter(limiter->m_lock);
        limiter->m_budget[d] = budget;
        limiter->m_full[d] = false;
    }
    NeedTicksLocked();
}

void NWRateScheduler::Unregister(NWRateLimiterObject* limiter)
{
    NWMutexLock hold(m_lock);
    for (int d = 0; d < 2; ++d) {
        // Taken while the limiter is still counted, so it matches the share it was given: with a
        // share of 1000 and 200 left, 800 are carried.
        int64_t share = int64_t(Share(d));
        NWMutexLock holdLimiter(limiter->m_lock);
        int64_t budget = limiter->m_budget[d];
        if (budget >= 0 && budget < share) m_carry[d] += share - budget;
    }
    for (Item* item = m_registered.IsEmpty() ? nullptr : m_registered.Begin(); item != nullptr;
         item = m_registered.NextOf(item)) {
        if (item->limiter == limiter) {
            m_registered.Remove(item);
            delete item;
            break;
        }
    }
    // A limiter may be destroyed once this returns, so no wake list may keep its pointer.
    for (auto& wake : m_wake) wake.erase(std::remove(wake.begin(), wake.end(), limiter), wake.end());
    // The next tick clears the carry.
    NeedTicksLocked();
}

void NWRateScheduler::_TimerCallback(NWTask*, NWIOContext* record)
{
    static_cast<NWRateScheduler*>(record->m_context)->_Tick();
    record->Free();
}

void NWRateScheduler::_TaskClosed(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<NWRateScheduler*>(record->m_context);
    record->Free();
    // Comes last, because the thread waiting for the event may delete the scheduler as soon as it
    // wakes.
    self->m_taskClosed.Set();
}

void NWRateScheduler::_Tick()
{
    NWMutexLock hold(m_lock);
    ++m_ticks;
    // Whether every budget ends this tick at its cap with nobody waiting: then the next tick
    // would change nothing.
    bool settled = true;
    for (int d = 0; d < 2; ++d) {
        m_carry[d] = 0;
        // Without limiters, settled stays true and the timer stops.
        if (m_registered.IsEmpty()) continue;
        // A total of 1048576 bytes per second grants 262144 per tick; with factor 4 the cap is
        // 1048576, one second's worth.
        const int64_t grant = int64_t(TotalBytes(d) * kTickMs / 1000);
        const int64_t cap = int64_t(CapFactor(m_capMode)) * grant;
        const int64_t share = int64_t(Share(d));
        m_hungry.clear();
        int64_t excess = 0;
        for (Item* item = m_registered.Begin(); item != nullptr; item = m_registered.NextOf(item)) {
            NWRateLimiterObject* limiter = item->limiter;
            {
                NWMutexLock holdLimiter(limiter->m_lock);
                int64_t& budget = limiter->m_budget[d];
                if (budget == -1) {
                    budget = share;
                    m_hungry.push_back(limiter);
                } else {
                    budget += share;
                    // A budget exactly at the cap still counts as hungry, so the timer runs at
                    // least one more tick before it can rest.
                    if (budget > cap) {
                        excess += budget - cap;
                        budget = cap;
                    } else {
                        m_hungry.push_back(limiter);
                    }
                }
                limiter->m_full[d] = budget >= cap;
            }
            if (limiter->IsWaiting(d)) m_wake[d].push_back(limiter);
        }
        // Each round splits the excess evenly: 900 over three limiters is 300 each, and whatever
        // lifts one above the cap goes into the next round. Limiters that overflow drop out, and
        // the loop ends when none is left or the part rounds to 0. Remainders of the division are
        // dropped.
        while (excess != 0 && !m_hungry.empty()) {
            int64_t part = excess / int64_t(m_hungry.size());
            if (part == 0) break;
            excess = 0;
            m_redistribute.swap(m_hungry);
            // After the swap this holds the previous round's pointers, possibly of limiters long
            // gone; they are cleared unread.
            m_hungry.clear();
            for (NWRateLimiterObject* limiter : m_redistribute) {
                NWMutexLock holdLimiter(limiter->m_lock);
                int64_t& budget = limiter->m_budget[d];
                budget += part;
                if (budget > cap) {
                    excess += budget - cap;
                    budget = cap;
                    limiter->m_full[d] = true;
                } else {
                    m_hungry.push_back(limiter);
                }
            }
        }
        // A waiter keeps the timer running even when budgets are full, since pauses are counted
        // down in ticks.
        if (!m_hungry.empty() || !m_wake[d].empty()) settled = false;
    }
    _WakeWaiters();
    if (settled) RestLocked();
}

void NWRateScheduler::RestLocked()
{
    m_resting.store(true);
    // A charge or a wait that began after this tick looked at its limiter did not see the flag
    // yet; it shows here (the charge clears the limiter's full mark under its lock before it looks).
    for (Item* item = m_registered.IsEmpty() ? nullptr : m_registered.Begin(); item != nullptr;
         item = m_registered.NextOf(item)) {
        NWRateLimiterObject* limiter = item->limiter;
        bool full;
        {
            NWMutexLock holdLimiter(limiter->m_lock);
            full = limiter->m_full[0] && limiter->m_full[1];
        }
        if (!full || limiter->IsWaiting(0) || limiter->IsWaiting(1)) {
            m_resting.store(false);
            return;
        }
    }
    // Ticks already queued behind this one would find the same.
    if (m_timer != nullptr) m_timer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
}

void NWRateScheduler::NeedTicks()
{
    // Tested without the lock so that charges stay cheap while the timer runs; NeedTicksLocked
    // tests again, as another thread may have restarted it meanwhile.
    if (!m_resting.load()) return;
    NWMutexLock hold(m_lock);
    NeedTicksLocked();
}

void NWRateScheduler::NeedTicksLocked()
{
    if (!m_resting.load()) return;
    m_resting.store(false);
    // A full period from now, as after any tick.
    if (m_timer != nullptr) m_timer->Reset(NWTimer::kPeriodic, nullptr, &kTickPeriod, false);
}

void NWRateScheduler::_WakeWaiters()
{
    for (int d = 0; d < 2; ++d) {
        std::vector<NWRateLimiterObject*> wake;
        wake.swap(m_wake[d]);
        for (NWRateLimiterObject* limiter : wake) {
            if (!limiter->IsWaiting(d)) continue;
            bool go = false;
            {
                NWMutexLock holdLimiter(limiter->m_lock);
                // A pause goes before the budget: two pause ticks become 1 in the first pass and 0
                // in the second, which releases the direction whatever its budget.
                if (limiter->m_pause[d]) {
                    if (limiter->m_pauseTicks[d] > 0) --limiter->m_pauseTicks[d];
                    if (limiter->m_pauseTicks[d] == 0) {
                        limiter->m_pause[d] = 0;
                        go = true;
                    }
                } else if (limiter->m_budget[d] >= 0 && uint64_t(limiter->m_budget[d]) >= limiter->m_wanted[d]) {
                    limiter->m_wanted[d] = 0;
                    go = true;
                }
            }
            if (!go) continue;
            // Cleared before the event, so that a new wait begun inside OnRateEvent is not wiped
            // out.
            limiter->m_waiting[d].exchange(0);
            // The limiter's lock is free here, but the scheduler's is still held from _Tick.
            limiter->OnRateEvent(d);
        }
    }
}

void nw_rate_set_limits(NWRateScheduler* scheduler, int direction, uint64_t total, uint64_t perConnection)
{
    if (scheduler == nullptr) return;
    // SetLimit takes a flag, not an index: direction 0 becomes 1 and any other becomes 0.
    int directionFlag = direction == 0 ? 1 : 0;
    scheduler->SetLimit(directionFlag, 1, total);
    scheduler->SetLimit(directionFlag, 0, perConnection);
}

}  // namespace NW
