/*
 * Holds a set of engine pointers that are either borrowed through Init or created by Start, and
 * keeps in m_flags which of them it owns. Start builds the requested ones in order of dependence
 * and records each in a local mask, so that a failure tears down just what the same call made.
 * Stop destroys by m_flags and then clears the pointers, borrowed or owned.
 */
#include "NWMP/NWRuntime.h"

#include "NWMP/NWIOManager.h"
#include "NWMP/NWRateScheduler.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWThread.h"
#include "NWMP/NWTimerMgr.h"

namespace NW {

namespace {

int StartTaskMgr(NWTaskMgr** out, uint32_t threads, int priority)
{
    NWTaskMgr* manager;
    try {
        manager = new NWTaskMgr;
    } catch (...) {
        return 1;
    }
    // A manager that was built but failed to start is destroyed here; the caller's pointer is set
    // only on success.
    if (int code = manager->Start(threads, 0, priority)) {
        NWTaskMgr::Destroy(&manager);
        return code;
    }
    *out = manager;
    return 0;
}

}  // namespace

NWRuntime::NWRuntime() = default;

int NWRuntime::Init(NWTaskMgr* taskMgrB, NWTaskMgr* taskMgrA, NWTimerMgr* timerMgr, NWIOManager* ioManager,
                    NWRateScheduler* rateScheduler)
{
    m_taskMgrB = taskMgrB;
    m_taskMgrA = taskMgrA;
    m_timerMgr = timerMgr;
    m_ioManager = ioManager;
    m_rateScheduler = rateScheduler;
    // No bit set means nothing is owned, which is what keeps Stop from destroying borrowed
    // components.
    m_flags = 0;
    return 0;
}

int NWRuntime::Start(uint32_t flags, uint32_t threadsA, uint32_t threadsB)
{
    m_flags = flags;
    if (flags == 0) return 0;
    uint32_t made = 0;
    auto undo = [&](int code) {
        DestroyComponents(made);
        m_flags = 0;
        return code;
    };
    if (flags & kTaskMgrA) {
        if (int code = StartTaskMgr(&m_taskMgrA, threadsA, THREAD_PRIORITY_HIGHEST)) return undo(code);
        made |= kTaskMgrA;
    }
    if (flags & kTaskMgrB) {
        if (int code = StartTaskMgr(&m_taskMgrB, threadsB, THREAD_PRIORITY_ABOVE_NORMAL)) return undo(code);
        made |= kTaskMgrB;
    }
    if (flags & kTimerMgr) {
        if (int code = NWTimerMgr::Create(&m_timerMgr)) return undo(code);
        made |= kTimerMgr;
    }
    if (flags & kIOManager) {
        try {
            m_ioManager = new NWIOManager;
        } catch (...) {
            return undo(1);
        }
        // Marked as made before it is started, so that undo also destroys a manager whose Start
        // failed.
        made |= kIOManager;
        if (int code = m_ioManager->Start(0)) return undo(code);
    }
    if (!(flags & kRateScheduler)) return 0;
    // The requested bits count here, not the pointers, so borrowed components do not satisfy the
    // need. With flags 24 (I/O manager and rate scheduler) the I/O manager stays, m_flags becomes
    // 8 and 34 is returned.
    if (!(flags & kTaskMgrA) || !(flags & kTimerMgr)) {
        m_flags = made;
        return 34;
    }
    try {
        m_rateScheduler = new NWRateScheduler;
    } catch (...) {
        return undo(1);
    }
    if (int code = m_rateScheduler->Start(m_taskMgrA, m_timerMgr)) {
        NWRateScheduler::Destroy(&m_rateScheduler);
        return undo(code == 0 ? 34 : code);
    }
    return 0;
}

void NWRuntime::Stop()
{
    DestroyComponents(m_flags);
    m_taskMgrA = m_taskMgrB = nullptr;
    m_timerMgr = nullptr;
    m_ioManager = nullptr;
    m_rateScheduler = nullptr;
    m_flags = 0;
}

void NWRuntime::DestroyComponents(uint32_t bits)
{
    // Reverse order of creation: the rate scheduler was started on task manager A and the timer
    // manager, so it must go before both.
    if ((bits & kRateScheduler) && m_rateScheduler) NWRateScheduler::Destroy(&m_rateScheduler);
    if ((bits & kIOManager) && m_ioManager) NWIOManager::Destroy(&m_ioManager);
    if ((bits & kTimerMgr) && m_timerMgr) NWTimerMgr::Destroy(&m_timerMgr);
    if ((bits & kTaskMgrB) && m_taskMgrB) NWTaskMgr::Destroy(&m_taskMgrB);
    if ((bits & kTaskMgrA) && m_taskMgrA) NWTaskMgr::Destroy(&m_taskMgrA);
}

}  // namespace NW
