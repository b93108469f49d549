/*
 * Arms, rearms and cancels timers by moving them in and out of the manager's expiry heap. Start
 * and Reset check the arguments and read the clock before locking, then _Schedule works out the
 * next expiry and wakes the manager's thread if its current sleep would be too long. The heap and
 * timer list are changed under the manager lock; where both locks are needed, the manager lock is
 * taken before the timer lock. A heap position of 0 means the timer is not armed.
 */
#include "NWMP/NWTimer.h"

#include "NWMP/NWCondition.h"
#include "NWMP/NWRuntimeCheck.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimerMgr.h"

namespace NW {
namespace {

constexpr uint32_t kTimerCodeLow = 0x10000;
constexpr uint32_t kTimerCodeHigh = 0x1FFFF;
// A wake-up missed by more than this means the timer thread overslept.
constexpr uint64_t kOversleep = 15ull * 10000000;

// A timer that would be due again at the instant it fired would keep the dispatch loop busy for
// ever: it needs a period, or for a time-out at least an end time.
int check_arguments(uint32_t kind, uint64_t endTime, uint64_t period)
{
    switch (kind) {
        case NWTimer::kPeriodic:
        case NWTimer::kPeriodicUntilEnd:
            return period == 0 ? 27 : 0;
        case NWTimer::kTimeout:
            return period == 0 && endTime == 0 ? 27 : 0;
        case NWTimer::kStopped:
            return 0;
        default:
            return 27;
    }
}

uint64_t now_unless_stopped(uint32_t kind)
{
    uint64_t now = 0;
    if (kind != NWTimer::kStopped) RUNTIME_CHECK(nw_time_now((&now)) == 0);
    return now;
}

// The idle deadline of a time-out: a period after now; 0 for other kinds or without a period.
int idle_deadline(uint32_t kind, uint64_t now, uint64_t period, uint64_t* deadline)
{
    *deadline = 0;
    if (kind != NWTimer::kTimeout || period == 0) return 0;
    return nw_time_add(now, period, deadline);
}

}  // namespace

NWTimer::NWTimer() = default;

NWTimer::~NWTimer() = default;

// The timer is listed only after scheduling succeeds, and both happen under one hold of the
// manager lock, so the timer thread cannot see it half set up. If scheduling fails, the task
// reference taken here is given back.
int NWTimer::Start(NWTimerMgr* manager, uint32_t kind, const uint64_t* endTime, const uint64_t* period,
                   NWTask* task, NWIOContext::Callback callback, void* context)
{
    m_manager = manager;
    m_refs = 1;
    const uint64_t end = endTime ? *endTime : 0;
    const uint64_t every = period ? *period : 0;
    if (int bad = check_arguments(kind, end, every)) return bad;
    const uint64_t now = now_unless_stopped(kind);
    if (int overflow = idle_deadline(kind, now, every, &m_idleDeadline)) return overflow;
    m_kind = kind;
    m_endTime = end;
    m_period = every;
    task->AddRef(&m_task);
    m_callback = callback;
    m_context = context;
    m_heapPosition = 0;
    int result = 0;
    {
        NWMutexLock hold(manager->m_lock);
        if (kind != kStopped) result = _Schedule(now, true);
        if (result == 0) manager->m_timers.AddTail(this);
    }
    if (result != 0) NWTask::Release(&m_task);
    return result;
}

int NWTimer::Reset(uint32_t kind, const uint64_t* endTime, const uint64_t* period, bool dropPending)
{
    const uint64_t end = endTime ? *endTime : 0;
    const uint64_t every = period ? *period : 0;
    if (int bad = check_arguments(kind, end, every)) return bad;
    const uint64_t now = now_unless_stopped(kind);
    uint64_t deadline;
    if (int overflow = idle_deadline(kind, now, every, &deadline)) return overflow;
    NWMutexLock holdManager(m_manager->m_lock);
    NWMutexLock hold(m_lock);
    // The manager lock is already held, so the timer thread cannot post another old expiry between
    // this and the rearming.
    if (dropPending) DropQueuedEvents();
    m_kind = kind;
    m_endTime = end;
    m_period = every;
    m_idleDeadline = deadline;
    if (kind == kStopped) {
        _Unschedule();
        return 0;
    }
    return _Schedule(now, true);
}

void NWTimer::Release(NWTimer** timer)
{
    NWTimer* released = *timer;
    *timer = nullptr;
    if (!released) return;
    {
        // Only the timer lock here: the cancel below takes the manager lock, which the timer
        // thread holds while it takes timer locks.
        NWMutexLock hold(released->m_lock);
        if (--released->m_refs != 0) return;
    }
    // The cancel must come before the task is released, since it uses the task to delete queued
    // expiries. Afterwards the timer thread can no longer reach the timer, so it can be deleted.
    released->_Cancel();
    NWTask::Release(&released->m_task);
    delete released;
}

// Holding the manager lock throughout keeps the timer thread from posting a new expiry after the
// queued ones are dropped and before the timer leaves the heap.
void NWTimer::_Cancel()
{
    NWMutexLock hold(m_manager->m_lock);
    DropQueuedEvents();
    _Unschedule();
    Remove();
}

void NWTimer::DropQueuedEvents()
{
    if (m_task) m_task->CancelEvents(this, kTimerCodeLow, kTimerCodeHigh, nullptr);
}

void NWTimer::_Unschedule()
{
    if (m_heapPosition == 0) return;
    // Read before the removal, because a new first timer means the thread's wake-up time is out of
    // date and it must work out another.
    const bool earliest = m_heapPosition == 1;
    m_manager->m_heap.Remove(m_heapPosition);
    // The heap does not tell a removed element that it has left, so the position is cleared here.
    m_heapPosition = 0;
    --m_manager->m_heapCount;
    if (earliest) m_manager->m_condition.Signal();
}

// Works out the next expiry and places the timer in the heap, moving it if it is already there.
// The dispatch loop passes signal as false because it runs on the very thread that would be woken.
int NWTimer::_Schedule(uint64_t now, bool signal)
{
    NWTimerMgr* manager = m_manager;
    const bool hadTimers = manager->m_heapCount > 0;
    uint64_t next;
    if (m_kind == kTimeout) {
        // A 0 means that time is not set; check_arguments has refused a time-out with neither, so
        // one of the two is usable.
        if (m_endTime == 0)
            next = m_idleDeadline;
        else if (m_idleDeadline == 0)
            next = m_endTime;
        else
            next = nw_time_compare(m_idleDeadline, m_endTime) < 0 ? m_idleDeadline : m_endTime;
    } else {
        // Periods count from now, not from the previous expiry, so lateness carries over: due at
        // 100, dispatched at 103 with period 50, the next expiry is 153.
        if (int overflow = nw_time_add(now, m_period, &next)) return overflow;
        if (m_kind == kPeriodicUntilEnd && m_endTime != 0 && nw_time_compare(m_endTime, next) < 0) next = m_endTime;
    }
    if (m_heapPosition != 0) {
        // Compared before the old expiry is overwritten, because the direction of the change
        // decides which way the timer must move in the heap.
        const bool earlier = nw_time_compare(next, m_nextExpiry) < 0;
        m_nextExpiry = next;
        if (earlier)
            manager->m_heap.SiftUp(m_heapPosition);
        else
            manager->m_heap.SiftDown(m_heapPosition);
    } else {
        m_nextExpiry = next;
        if (!manager->m_heap.Insert(this)) return 1;
        ++manager->m_heapCount;
    }
    // The thread should have woken by m_nextWake, so it is signalled even if this timer is not
    // first. Without earlier timers m_nextWake may be stale, hence hadTimers.
    if (signal && hadTimers && manager->m_nextWake + kOversleep < now) {
        manager->m_condition.Signal();
        signal = false;
    }
    // A timer that is not first needs no signal. If the first timer was moved later, the thread
    // wakes at the old time, finds nothing due and sleeps again.
    if (signal && m_heapPosition == 1) manager->m_condition.Signal();
    return 0;
}

}  // namespace NW
