#pragma once
// A timer. Its manager's thread does not run the owner's code: each expiry is posted as a timer
// event to the task the timer was started with, so the callback runs serially with the task's
// other records.

#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"

namespace NW {

class NWTask;
class NWTimerMgr;

// One expiry: target the timer, code NW_EVENT_TIMER_PERIOD, _IDLE or _END. Its callback frees it.
class NWTimerEvent : public NWIOContext, public NWPooled<NWTimerEvent, 100> {
public:
    using NWPooled<NWTimerEvent, 100>::operator new;
    using NWPooled<NWTimerEvent, 100>::operator delete;

    NWTimerEvent(void* timer, uint32_t code, Callback callback, void* context, uint64_t expiry)
        : NWIOContext(timer, code, callback, context), m_expiry(expiry)
    {
    }

    // The scheduled expiry that fired (a 100-ns time value), not the time of dispatch.
    uint64_t m_expiry;
};

class NWTimer : public NWNodeList::Node, public NWPooled<NWTimer, 0> {
public:
    enum Kind : uint32_t {
        kPeriodic = 0,          // every period
        kTimeout = 1,           // idle deadline (a period after Start or Reset) or end time
        kPeriodicUntilEnd = 2,  // every period, then once at the end time
        kStopped = 3,
    };

    NWTimer();
    ~NWTimer() override;

    // Times are 100-ns values; a null pointer means 0 (not set). The timer takes a reference on
    // the task. 27 for a kind that would fire without end (a period of 0 for kinds 0 and 2, neither
    // period nor end time for kind 1) or an unknown kind; 41 when a time overflows; 1 without memory.
    int Start(NWTimerMgr* manager, uint32_t kind, const uint64_t* endTime, const uint64_t* period, NWTask* task,
              NWIOContext::Callback callback, void* context);
    // Rearms the timer. With dropPending, expiries already queued on the task are deleted.
    int Reset(uint32_t kind, const uint64_t* endTime, const uint64_t* period, bool dropPending);
    // Drops the reference *timer holds and clears it; the last one deletes the timer and its queued
    // expiries. Safe from the timer's own callback.
    static void Release(NWTimer** timer);

private:
    friend class NWTimerMgr;

    // Manager lock held.
    int _Schedule(uint64_t now, bool signal);
    void _Unschedule();
    void _Cancel();
    void DropQueuedEvents();

    NWMagic m_magic{nw_fourcc("TIMR")};
    NWTimerMgr* m_manager = nullptr;
    NWMutex m_lock;
    uint32_t m_refs = 0;
    uint64_t m_idleDeadline = 0;
    uint32_t m_kind = kStopped;
    uint64_t m_endTime = 0;
    uint64_t m_period = 0;
    NWTask* m_task = nullptr;
    NWIOContext::Callback m_callback = nullptr;
    void* m_context = nullptr;
    uint32_t m_heapPosition = 0;
    uint64_t m_nextExpiry = 0;
};

}  // namespace NW
