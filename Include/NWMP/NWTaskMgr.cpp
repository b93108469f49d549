#include "NWMP/NWTaskMgr.h"

#include <new>

#include "NWMP/NWThread.h"

namespace NW {

NWTaskMgr::NWTaskMgr() { m_readyCondition.Init(&m_lock); }

NWTaskMgr::~NWTaskMgr() = default;

int NWTaskMgr::Start(uint32_t threads, uint32_t perTurnLimit, int priority)
{
    try {
        m_threads.reserve(threads);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    m_perTurnLimit = perTurnLimit ? perTurnLimit : 5;
    {
        NWMutexLock hold(m_lock);
        for (uint32_t i = 0; i < threads; ++i) {
            auto* thread = new NWThread(_WorkerLoop, this, priority);
            try {
                thread->Start();
            } catch (...) {
                delete thread;
                throw;
            }
            m_threads.push_back(thread);
        }
    }
    return m_threads.empty() ? 3 : 0;
}

void NWTaskMgr::Destroy(NWTaskMgr** manager)
{
    NWTaskMgr* stopped = *manager;
    *manager = nullptr;
    if (!stopped) return;
    {
        NWMutexLock hold(stopped->m_lock);
        stopped->m_stopping = true;
        while (NWTask* task = stopped->m_registered.RemoveHead()) {
            bool ready;
            {
                NWMutexLock holdTask(task->m_lock);
                ready = task->Close();
            }
            if (ready) stopped->m_ready.AddTail(task);
        }
        stopped->m_readyCondition.Broadcast();
    }
    for (NWThread* thread : stopped->m_threads) thread->Join(nullptr);
    // Ready tasks and idle ones still referenced alike: their records are freed unrun.
    while (NWTask::BoundLink* link = stopped->m_bound.RemoveHead()) delete link->task;
    delete stopped;
}

void NWTaskMgr::MakeReady(NWTask* task)
{
    NWMutexLock hold(m_lock);
    m_ready.AddTail(task);
    WakeOneLocked();
}

void NWTaskMgr::WakeOneLocked()
{
    // A worker already woken and not yet at the list takes this task, or wakes the next one when
    // it finds more than it can take: one wake in flight at a time, none while all are busy.
    if (m_waking != 0 || m_sleeping == 0) return;
    ++m_waking;
    m_readyCondition.Signal();
}

uint32_t NWTaskMgr::_WorkerLoop(void* manager)
{
    static_cast<NWTaskMgr*>(manager)->WorkerLoop();
    return 0;
}

void NWTaskMgr::WorkerLoop()
{
    NWMutexLock hold(m_lock);
    for (;;) {
        if (m_stopping && m_registered.IsEmpty()) return;
        if (m_ready.IsEmpty()) {
            ++m_sleeping;
            m_readyCondition.Wait();
            --m_sleeping;
            // Only a Signal or the stop's Broadcast ends a wait.
            if (m_waking != 0) --m_waking;
            continue;
        }
        NWTask* task = m_ready.RemoveHead();
        if (!m_ready.IsEmpty()) WakeOneLocked();
        m_lock.Unlock();
        // An idle task is not touched again here: a release may make it ready and another
        // worker may delete it at once.
        NWTask::TurnEnd end = task->RunTurn();
        m_lock.Lock();
        if (end == NWTask::TurnEnd::kRequeue) {
            m_ready.AddTail(task);
        } else if (end == NWTask::TurnEnd::kDelete) {
            task->m_bound.Remove();
            m_lock.Unlock();
            delete task;
            m_lock.Lock();
        }
    }
}

}  // namespace NW
