#pragma once
// A task manager: a pool of worker threads that run ready tasks in the order they became ready, at
// most a per-turn number of records of one task before it goes to the back of the ready list.

#include <cstdint>
#include <vector>

#include "NWMP/NWCondition.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWTask.h"

namespace NW {

class NWThread;

class NWTaskMgr {
public:
    NWTaskMgr();
    NWTaskMgr(const NWTaskMgr&) = delete;
    NWTaskMgr& operator=(const NWTaskMgr&) = delete;

    // Starts the workers with a thread priority; a per-turn limit of 0 means 5. 0, 1 when the thread
    // array cannot be had, 3 when no worker started.
    int Start(uint32_t threads, uint32_t perTurnLimit, int priority);
    // Stops the workers after their current turn, deletes every task still bound with its records
    // unrun, deletes the manager and clears the pointer. No task of the manager may be used after.
    static void Destroy(NWTaskMgr** manager);

    uint32_t GetThreadCount() const { return uint32_t(m_threads.size()); }
    // Workers waiting for a ready task.
    uint32_t GetSleepingCount();
    // Destroys in this process that have waited for a turn of their tasks on an I/O worker (the
    // tests read it).
    static uint32_t GetTurnWaits();
    // Called by the runtime's blocking waits: when the calling worker's turn has made a task ready
    // without a wake (it would take it after the turn), the wake is made now; tasks an I/O worker
    // keeps (InlineTurns) go to their managers.
    static void BeforeBlocking();

    // Held by an I/O worker while it hands out completions: a task they make ready is kept for
    // this thread, which runs the task's turn itself (Run, once it holds no lock) instead of
    // waking a worker of the task's manager. A kept turn keeps the first few tasks it makes ready
    // (a worker's turn keeps its first). What is kept and not run goes to the managers at the end
    // of the scope.
    class InlineTurns {
    public:
        InlineTurns();
        ~InlineTurns();
        InlineTurns(const InlineTurns&) = delete;
        InlineTurns& operator=(const InlineTurns&) = delete;

        void Run();

    private:
        friend class NWTaskMgr;
        static constexpr uint32_t kMaxKept = 64;
        // A wake of a sleeping worker costs several turns of a player on this warm thread, so a
        // live packet's fan-out to a few players stays here; a large one is shared out.
        static constexpr uint32_t kKeptPerTurn = 16;

        // Called by MakeReady, manager lock held: whether the task is kept by this thread.
        bool Keep(NWTask* task);
        // Gives every kept task not yet run to its manager.
        void HandOver();
        NWTask* TakeFirst();

        InlineTurns* m_outer;
        NWTask* m_kept[kMaxKept];
        uint32_t m_first = 0;
        uint32_t m_count = 0;
        bool m_inTurn = false;
        uint32_t m_keptInTurn = 0;
    };

private:
    friend class NWTask;

    // Only Destroy deletes a manager, after its workers have ended.
    ~NWTaskMgr();

    // Queues a task that its caller has just made ready. The first that a turn makes ready waits
    // for the turn's worker; otherwise a sleeping worker is woken when none is already on its way
    // to the list.
    void MakeReady(NWTask* task);
    // Manager lock held.
    void WakeOneLocked();
    // Ends a turn run outside the workers (InlineTurns), or gives back a kept task not run (as
    // kRequeue, mayKeep false): a task with records left goes to the back of the ready list with
    // a wake, a finished one is deleted. Manager lock not held. True when the task stays kept
    // for its next turn: it has records left and no other task of the manager is ready.
    bool EndInlineTurn(NWTask* task, NWTask::TurnEnd end, bool mayKeep);
    // Runs one turn of a kept task on the calling thread and ends it; true when it stays kept.
    static bool RunInline(NWTask* task);
    // Manager lock held: a requeued task joins the ready list, a finished one leaves the manager
    // and is deleted (the lock is left meanwhile).
    void AfterTurnLocked(NWTask* task, NWTask::TurnEnd end);
    static uint32_t _WorkerLoop(void* manager);
    void WorkerLoop();

    NWMagic m_magic{nw_fourcc("TSKM")};
    NWMutex m_lock;
    std::vector<NWThread*> m_threads;
    uint32_t m_perTurnLimit = 10;
    // Bound tasks that have not been made ready since.
    TNodeList<NWTask> m_registered;
    TNodeList<NWTask> m_ready;
    // Every bound task until it is deleted, whatever list it is in.
    TNodeList<NWTask::BoundLink> m_bound;
    NWCondition m_readyCondition;
    // Workers waiting on the condition, and those signalled that have not taken the lock since.
    uint32_t m_sleeping = 0;
    uint32_t m_waking = 0;
    // Tasks of this manager kept or run by I/O workers; Destroy waits for them.
    uint32_t m_inlineTurns = 0;
    bool m_stopping = false;
};

}  // namespace NW
