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
    // Called by the runtime's blocking waits: when the calling worker's turn has made a task ready
    // without a wake (it would take it after the turn), the wake is made now.
    static void BeforeBlocking();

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
    bool m_stopping = false;
};

}  // namespace NW
