/*
 * Carries the part of an I/O manager's life that does not depend on the kind of object: starting
 * the workers, waiting for the attached objects to leave, and stopping. Derived classes supply
 * WorkerLoop and WakeWorkers. The two record functions at the end work as a pair: nw_take_task
 * stores the task in the record's target, and nw_post_completion takes it out again to post the
 * record there.
 */
#include "NWMP/NWIOWorkerPool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSysInfo.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWThread.h"

namespace NW {

NWIOWorkerPool::NWIOWorkerPool() { m_empty.Init(&m_lock); }

NWIOWorkerPool::~NWIOWorkerPool() = default;

uint32_t NWIOWorkerPool::GetAttachedCount()
{
    NWMutexLock hold(m_lock);
    return m_attached.GetCount();
}

uint32_t NWIOWorkerPool::_WorkerLoop(void* pool)
{
    static_cast<NWIOWorkerPool*>(pool)->WorkerLoop();
    return 0;
}

void NWIOWorkerPool::StartWorkers()
{
    // 4 processors give 5 workers; 32 give the maximum of 20.
    m_workerCount = std::min<uint32_t>(kMaxWorkers, uint32_t(nw_processor_count()) + 1);
    for (uint32_t i = 0; i < m_workerCount; ++i) {
        try {
            m_workers[i] = new NWThread(&NWIOWorkerPool::_WorkerLoop, this, THREAD_PRIORITY_ABOVE_NORMAL);
            m_workers[i]->Start();
        } catch (...) {
            nw_io_startup_failed("NW::NWIOManager::Start", "I/O worker thread", errno);
        }
    }
}

void NWIOWorkerPool::DestroyPool(NWIOWorkerPool* pool)
{
    {
        // The lock covers both the emptiness test and the stopping flag; it is released before the
        // workers are woken and joined.
        NWMutexLock hold(pool->m_lock);
        while (!pool->m_attached.IsEmpty()) pool->m_empty.Wait();
        pool->m_stopping = true;
    }
    pool->WakeWorkers();
    // Every worker must have ended before the delete, since each runs a virtual method of the
    // pool.
    for (uint32_t i = 0; i < pool->m_workerCount; ++i) {
        if (pool->m_workers[i] == nullptr) continue;
        pool->m_workers[i]->Join(nullptr);
        pool->m_workers[i] = nullptr;
    }
    delete pool;
}

void NWIOWorkerPool::DetachLocked(NWNodeList::Node* object)
{
    m_attached.Remove(object);
    if (m_attached.IsEmpty()) m_empty.Broadcast();
}

void nw_io_startup_failed(const char* function, const char* step, int err)
{
    nw_log_fatal(__FILE__, __LINE__, function, "Failed to create the %s (errno %d: %s); exiting.", step, err,
                 strerrordesc_np(err) ? strerrordesc_np(err) : "unknown");
    // Ends at once, without running exit handlers or static destructors.
    _exit(1);
}

void nw_take_task(NWIOContext* record, NWTask* task)
{
    NWTask* held;
    task->AddRef(&held);
    record->m_target = held;
    record->m_flags |= NW_IOCTX_HOLDS_TASK;
}

void nw_post_completion(NWIOContext* record, void* object)
{
    // The target holds the task only until the next line overwrites it, so it is read first.
    NWTask* task = static_cast<NWTask*>(record->m_target);
    record->m_target = object;
    record->Remove();
    // Everything on the record is settled before posting, because from then on the task's callback
    // may reuse it.
    bool holds = (record->m_flags & NW_IOCTX_HOLDS_TASK) != 0;
    record->m_flags &= ~NW_IOCTX_HOLDS_TASK;
    if (holds)
        task->PostAndRelease(&record);
    else
        task->Post(&record);
}

}  // namespace NW
