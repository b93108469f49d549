#pragma once
// What the socket and the file I/O managers share: the lock, the list of attached objects with
// the condition signalled when it empties, and min(20, processors + 1) worker threads at
// above-normal priority that do the system calls and post the completions.

#include <cstdint>

#include "NWMP/NWCondition.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"

namespace NW {

class NWBuffer;
class NWTask;
class NWThread;

// What the socket and file request records share. Their owners embed and reuse them, so the
// task never frees one.
class NWIORequest : public NWIOContext {
public:
    NWIORequest(uint32_t code, Callback callback, void* context) : NWIOContext(nullptr, code, callback, context) {}
    void Free() override {}

    // Readies the record for a new request on the object: result 34 until it completes.
    void Preset(void* object, NWBuffer* buffer)
    {
        m_target = object;
        m_result = 34;
        m_done = 0;
        m_flags = 0;
        m_buffer = buffer;
    }

    int m_result = 34;
    uint32_t m_wanted = 0;  // a receive or read completes once this many bytes have come
    uint32_t m_done = 0;
    NWBuffer* m_buffer = nullptr;
};

class NWIOWorkerPool {
public:
    static constexpr uint32_t kMaxWorkers = 20;

    NWIOWorkerPool(const NWIOWorkerPool&) = delete;
    NWIOWorkerPool& operator=(const NWIOWorkerPool&) = delete;

    uint32_t GetWorkerCount() const { return m_workerCount; }
    uint32_t GetAttachedCount();

protected:
    NWIOWorkerPool();
    virtual ~NWIOWorkerPool();

    // Starts the workers; a thread that cannot be made ends the process.
    void StartWorkers();
    // Blocks until every attached object has left, stops and joins the workers and deletes the
    // manager.
    static void DestroyPool(NWIOWorkerPool* pool);
    // Manager lock held.
    void AttachLocked(NWNodeList::Node* object) { m_attached.AddTail(object); }
    void DetachLocked(NWNodeList::Node* object);

    virtual void WorkerLoop() = 0;
    // Makes every worker's loop return; called with the stopping flag set.
    virtual void WakeWorkers() = 0;

    NWMagic m_magic{nw_fourcc("IOmg")};
    NWMutex m_lock;
    NWNodeList m_attached;
    bool m_stopping = false;
    NWCondition m_empty;

private:
    static uint32_t _WorkerLoop(void* pool);

    uint32_t m_workerCount = 0;
    NWThread* m_workers[kMaxWorkers] = {};
};

// A start-up failure of the I/O layer: logs a fatal line naming the step and the errno, then
// ends the process with exit code 1.
[[noreturn]] void nw_io_startup_failed(const char* function, const char* step, int err);

// Makes the task the record's target, holding a reference on it (flag bit 31).
void nw_take_task(NWIOContext* record, NWTask* task);

// Hands a finished request to the task it was issued on: its target becomes the object, it
// leaves its owner's list, and the task reference it holds (flag bit 31) goes in the same step.
void nw_post_completion(NWIOContext* record, void* object);

}  // namespace NW
