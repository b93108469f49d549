#include "NWMP/NWTaskMgr.h"

#include <atomic>
#include <new>

#include "NWMP/NWThread.h"

namespace NW {
namespace {

// The manager whose worker this thread is while it runs a turn; whether the turn has made a task
// ready for its own worker to take next, and whether that task's wake is still owed.
thread_local NWTaskMgr* t_turnOf = nullptr;
thread_local bool t_keptOne = false;
thread_local bool t_wakeOwed = false;
// The scope of the I/O worker this thread is, while it hands out completions or runs kept turns.
thread_local NWTaskMgr::InlineTurns* t_inline = nullptr;
std::atomic<uint32_t> g_turnWaits{0};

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
        // Turns on I/O workers end as the workers' do; their tasks are deleted below.
        if (stopped->m_inlineTurns > 0) ++g_turnWaits;
        while (stopped->m_inlineTurns > 0) stopped->m_readyCondition.Wait();
    }
    for (NWThread* thread : stopped->m_threads) thread->Join(nullptr);
    // Ready tasks and idle ones still referenced alike: their records are freed unrun.
    while (NWTask::BoundLink* link = stopped->m_bound.RemoveHead()) delete link->task;
    delete stopped;
}

uint32_t NWTaskMgr::GetTurnWaits() { return g_turnWaits.load(); }

uint32_t NWTaskMgr::GetSleepingCount()
{
    NWMutexLock hold(m_lock);
    return m_sleeping;
}

void NWTaskMgr::MakeReady(NWTask* task)
{
    NWMutexLock hold(m_lock);
    if (t_inline != nullptr && !m_stopping && t_inline->Keep(task)) {
        // Off the registration list, as on the ready list: Destroy closes only idle tasks.
        task->Remove();
        ++m_inlineTurns;
        return;
    }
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
    if (t_inline != nullptr) t_inline->HandOver();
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
        // A requeued task needs no wake: this worker goes on to the list.
        AfterTurnLocked(task, end);
    }
}

void NWTaskMgr::AfterTurnLocked(NWTask* task, NWTask::TurnEnd end)
{
    if (end == NWTask::TurnEnd::kRequeue) {
        m_ready.AddTail(task);
    } else if (end == NWTask::TurnEnd::kDelete) {
        task->m_bound.Remove();
        m_lock.Unlock();
        delete task;
        m_lock.Lock();
    }
}

bool NWTaskMgr::EndInlineTurn(NWTask* task, NWTask::TurnEnd end, bool mayKeep)
{
    NWMutexLock hold(m_lock);
    // As a worker takes a requeued task straight back from an otherwise empty ready list.
    if (mayKeep && end == NWTask::TurnEnd::kRequeue && m_ready.IsEmpty() && !m_stopping) return true;
    AfterTurnLocked(task, end);
    if (end == NWTask::TurnEnd::kRequeue) WakeOneLocked();
    if (--m_inlineTurns == 0 && m_stopping) m_readyCondition.Broadcast();
    return false;
}

bool NWTaskMgr::RunInline(NWTask* task)
{
    // Once the turn has left the task idle, another thread may make it ready and delete it.
    NWTaskMgr* manager = task->m_manager;
    return manager->EndInlineTurn(task, task->RunTurn(), true);
}

NWTaskMgr::InlineTurns::InlineTurns()
{
    m_outer = t_inline;
    t_inline = this;
}

NWTaskMgr::InlineTurns::~InlineTurns()
{
    HandOver();
    t_inline = m_outer;
}

bool NWTaskMgr::InlineTurns::Keep(NWTask* task)
{
    // Completions handed out keep every task they make ready; a turn keeps its first few (an
    // acceptor's burst, a connection and its manager, a packet's few players), not a fan-out to
    // every player.
    if (m_count == kMaxKept || (m_inTurn && m_keptInTurn == kKeptPerTurn)) return false;
    if (m_inTurn) ++m_keptInTurn;
    m_kept[(m_first + m_count++) % kMaxKept] = task;
    return true;
}

NWTask* NWTaskMgr::InlineTurns::TakeFirst()
{
    NWTask* task = m_kept[m_first];
    m_first = (m_first + 1) % kMaxKept;
    --m_count;
    return task;
}

void NWTaskMgr::InlineTurns::Run()
{
    while (m_count > 0) {
        NWTask* task = TakeFirst();
        m_inTurn = true;
        m_keptInTurn = 0;
        bool again = RunInline(task);
        m_inTurn = false;
        // Behind the tasks kept before it, as on the ready list; its place was just freed.
        if (again) m_kept[(m_first + m_count++) % kMaxKept] = task;
    }
}

void NWTaskMgr::InlineTurns::HandOver()
{
    // A turn that blocks keeps nothing more: what it waits for may be what it would keep.
    m_keptInTurn = kKeptPerTurn;
    while (m_count > 0) {
        // Ready and on no list, as a task whose turn ended with records left.
        NWTask* task = TakeFirst();
        task->m_manager->EndInlineTurn(task, NWTask::TurnEnd::kRequeue, false);
    }
}

}  // namespace NW
