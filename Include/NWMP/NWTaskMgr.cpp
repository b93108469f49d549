#include "NWMP/NWTaskMgr.h"

#include <new>

#include "NWMP/NWThread.h"

namespace NW {
namespace {

// The manager whose worker this thread is while it runs a turn; whether the turn has made a task
// ready for its own worker to take next, and whether that task's wake is still owed.
thread_local NWTaskMgr* t_turnOf = nullptr;
thread_local bool t_keptOne = false;
thread_local bool t_wakeOwed = false;

}  // namespace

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

uint32_t NWTaskMgr::GetSleepingCount()
{
    NWMutexLock hold(m_lock);
    return m_sleeping;
}

void NWTaskMgr::MakeReady(NWTask* task)
{
    NWMutexLock hold(m_lock);
    m_ready.AddTail(task);
    // The first task a turn makes ready waits for its worker, which takes the next ready task as
    // soon as the turn ends: a connection handing work to another task wakes nobody.
    if (t_turnOf == this && !t_keptOne) {
        t_keptOne = true;
        t_wakeOwed = true;
        return;
    }
    WakeOneLocked();
}

void NWTaskMgr::BeforeBlocking()
{
    // A turn that waits (for another task's answer, say) owes its kept task a worker.
    if (!t_wakeOwed) return;
    t_wakeOwed = false;
    NWMutexLock hold(t_turnOf->m_lock);
    t_turnOf->WakeOneLocked();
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
        t_turnOf = this;
        t_keptOne = t_wakeOwed = false;
        NWTask::TurnEnd end = task->RunTurn();
        t_turnOf = nullptr;
        t_wakeOwed = false;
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
