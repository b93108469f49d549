/*
 * Runs the thread that turns due timers into events on their tasks. The thread holds the manager
 * lock except while it waits on the condition; each round it reads the clock, dispatches what is
 * due and sleeps until the first remaining expiry, or until signalled if no timer is armed.
 * Changes to the heap and the stop flag are made under the same lock, so a signal cannot slip in
 * between the thread's check and its wait.
 */
#include "NWMP/NWTimerMgr.h"

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWRuntimeCheck.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWThread.h"
#include "NWMP/NWTime.h"

namespace NW {

NWTimerMgr::NWTimerMgr() : m_heap(EarlierExpiry, StorePosition, 1024) { m_condition.Init(&m_lock); }

NWTimerMgr::~NWTimerMgr() = default;

// The caller's pointer is set only on success. An exception from starting the thread is passed on
// after both objects are deleted, so callers must expect a throw as well as an error code.
int NWTimerMgr::Create(NWTimerMgr** manager)
{
    NWTimerMgr* created;
    try {
        created = new NWTimerMgr;
    } catch (...) {
        return 1;
    }
    try {
        created->m_thread = new NWThread(_ThreadProc, created, THREAD_PRIORITY_ABOVE_NORMAL);
    } catch (...) {
        delete created;
        nw_log_error("NWTimer.cpp", 1086, "NW::NWTimerMgr::Create", "NWTimerMgr::Create() %s", "failed");
        return 34;
    }
    try {
        created->m_thread->Start();
    } catch (...) {
        delete created->m_thread;
        delete created;
        throw;
    }
    *manager = created;
    return 0;
}

void NWTimerMgr::Destroy(NWTimerMgr** manager)
{
    NWTimerMgr* stopped = *manager;
    *manager = nullptr;
    if (!stopped) return;
    {
        NWMutexLock hold(stopped->m_lock);
        stopped->m_stop = true;
        stopped->m_condition.Signal();
    }
    // Join must run without the manager lock, which the thread needs to leave its wait, and before
    // the delete, since the thread still uses the manager. It also deletes the thread object.
    stopped->m_thread->Join(nullptr);
    delete stopped;
}

bool NWTimerMgr::EarlierExpiry(const void* first, const void* second)
{
    return nw_time_compare(static_cast<const NWTimer*>(first)->m_nextExpiry,
                           static_cast<const NWTimer*>(second)->m_nextExpiry) < 0;
}

void NWTimerMgr::StorePosition(void* timer, uint32_t position)
{
    static_cast<NWTimer*>(timer)->m_heapPosition = position;
}

uint32_t NWTimerMgr::_ThreadProc(void* argument)
{
    auto* manager = static_cast<NWTimerMgr*>(argument);
    NWMutexLock hold(manager->m_lock);
    // Every wake-up leads back here, so an early or needless one only costs another pass over the
    // heap.
    while (!manager->m_stop) {
        uint64_t now;
        RUNTIME_CHECK(nw_time_now((&now)) == 0);
        manager->_Dispatch(now);
        if (manager->m_heapCount > 0)
            nw_cond_wait_until(&manager->m_condition, manager->m_nextWake);
        else
            manager->m_condition.Wait();
    }
    return 0;
}

// Handles first timers until one is not yet due. The same now serves the whole pass; a rearmed
// periodic timer gets an expiry after now, so it cannot come up twice and the loop ends.
void NWTimerMgr::_Dispatch(uint64_t now)
{
    while (m_heapCount > 0) {
        auto* timer = static_cast<NWTimer*>(m_heap.GetAt(1));
        if (nw_time_compare(now, timer->m_nextExpiry) < 0) {
            m_nextWake = timer->m_nextExpiry;
            return;
        }
        // When the end time and a period or idle deadline have both passed, the end wins and only
        // that event is posted.
        const bool endReached = timer->m_endTime != 0 && nw_time_compare(now, timer->m_endTime) >= 0;
        uint32_t code = 0;
        bool again = false;
        switch (timer->m_kind) {
            case NWTimer::kPeriodic:
                code = NW_EVENT_TIMER_PERIOD;
                again = true;
                break;
            case NWTimer::kTimeout: {
                uint64_t idleDeadline;
                {
                    NWMutexLock holdTimer(timer->m_lock);
                    idleDeadline = timer->m_idleDeadline;
                }
                if (endReached)
                    code = NW_EVENT_TIMER_END;
                else if (idleDeadline != 0 && nw_time_compare(now, idleDeadline) >= 0)
                    code = NW_EVENT_TIMER_IDLE;
                else
                    again = true;
                break;
            }
            case NWTimer::kPeriodicUntilEnd:
                code = endReached ? NW_EVENT_TIMER_END : NW_EVENT_TIMER_PERIOD;
                again = !endReached;
                break;
        }
        if (code != 0) {
            NWIOContext* event = nullptr;
            try {
                event = new NWTimerEvent(timer, code, timer->m_callback, timer->m_context, timer->m_nextExpiry);
            } catch (...) {
                nw_log_error("NWTimer.cpp", 981, "NW::NWTimerMgr::_Dispatch", "couldn't allocate event");
            }
            // Posted under the manager lock, so a cancel that gets the lock later finds this event
            // already queued. If the allocation failed, this expiry is lost, but a periodic timer
            // still goes on.
            if (event) timer->m_task->Post(&event);
        }
        // Cleared so that _Schedule inserts the timer anew. A timer that is not rearmed stays in
        // the manager's list, and Reset can arm it again.
        timer->m_heapPosition = 0;
        m_heap.Remove(1);
        --m_heapCount;
        if (again) {
            if (int result = timer->_Schedule(now, false))
                nw_log_error("NWTimer.cpp", 994, "NW::NWTimerMgr::_Dispatch", "%s: %u", "couldn't schedule timer",
                             unsigned(result));
        }
    }
}

}  // namespace NW
