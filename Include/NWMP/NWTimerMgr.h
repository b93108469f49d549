#pragma once
// The timer manager: one thread that keeps the armed timers in a heap by next expiry and sleeps
// until the earliest one is due.

#include <cstdint>

#include "NWMP/NWCondition.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWTimer.h"
#include "NWMP/NWTimerHeap.h"

namespace NW {

class NWThread;

class NWTimerMgr : public NWPooled<NWTimerMgr, 0> {
public:
    // 0, 1 without memory, 34 when the thread object cannot be had.
    static int Create(NWTimerMgr** manager);
    // Stops the thread, deletes the manager and clears the pointer. Timers still listed are not
    // touched: release them first.
    static void Destroy(NWTimerMgr** manager);

private:
    friend class NWTimer;

    NWTimerMgr();
    ~NWTimerMgr();

    static uint32_t _ThreadProc(void* manager);
    // Manager lock held: posts the events of every due timer.
    void _Dispatch(uint64_t now);
    static bool EarlierExpiry(const void* first, const void* second);
    static void StorePosition(void* timer, uint32_t position);

    NWMagic m_magic{nw_fourcc("TIMM")};
    NWMutex m_lock;
    bool m_stop = false;
    TNodeList<NWTimer> m_timers;
    uint32_t m_heapCount = 0;
    uint64_t m_nextWake = 0;
    NWCondition m_condition;
    NWThread* m_thread = nullptr;
    NWTimerHeap m_heap;
};

}  // namespace NW
