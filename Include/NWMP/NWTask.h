#pragma once
// A task: the serial queue of work records of one object. A task runs on at most one worker of its
// manager at a time, so everything that happens to its object happens in order, never concurrently.

#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"

namespace NW {

class NWTaskMgr;

class NWTask : public NWNodeList::Node, public NWPooled<NWTask, 1000> {
public:
    enum State : uint32_t { kIdle = 0, kReady = 1, kRunning = 2, kFinished = 3 };
    static constexpr uint32_t kClosing = 1u << 0;

    NWTask();
    ~NWTask() override;

    // Takes the first reference; 22 when the manager is stopping (the caller keeps and deletes the
    // task). A per-turn limit of 0 takes the manager's default.
    int Bind(NWTaskMgr* manager, uint32_t perTurnLimit);
    void AddRef(NWTask** out);
    // Drops the reference *task holds and clears it. The last reference closes the task once its
    // queue is empty: the close handlers run, then the manager deletes it.
    static void Release(NWTask** task);
    // Queues the record and clears the caller's pointer; any thread may post.
    void Post(NWIOContext** record);
    // Post and Release in one step.
    void PostAndRelease(NWIOContext** record);
    // Registers a close handler: the handlers run as records, in reverse order of registration.
    // 1 when no record can be had, 22 when the task is closing.
    int AddHandler(NWIOContext::Callback callback, void* context);
    // At most 15 characters are kept.
    void SetName(const char* name, void* owner);
    void GetLastRunTime(uint32_t* seconds);

    // Moves the queued records whose code lies in [lowest, highest], with the target and key when
    // those are not null (and, with skipProtected, without NW_IOCTX_PROTECTED) to the out list.
    uint32_t CollectEvents(const void* target, uint32_t lowest, uint32_t highest, const void* key,
                           NWNodeList* out, bool skipProtected);
    // Frees the unprotected matching records; returns how many.
    uint32_t CancelEvents(const void* target, uint32_t lowest, uint32_t highest, const void* key);

    // Records queued and not yet taken by a turn (the tests read it).
    uint32_t GetQueuedCount();

    const char* GetName() const { return m_name; }
    void* GetOwner() const { return m_owner; }

private:
    friend class NWTaskMgr;

    // Task lock held. True when the task became ready and must go on the ready list.
    bool Close();
    // Queues the record under the task lock; true when the task became ready.
    bool Enqueue(NWIOContext* record, bool release);
    // One turn on a worker; returns what the worker does with the task next.
    enum class TurnEnd { kIdle, kRequeue, kDelete };
    TurnEnd RunTurn();
    // Frees every queued record and close handler without running them.
    void FreeRecords();

    // Links the task into its manager's list of bound tasks, which Destroy empties: a task that
    // has gone idle is in no other list.
    struct BoundLink : NWNodeList::Node {
        explicit BoundLink(NWTask* owner) : task(owner) {}
        NWTask* task;
    };

    NWMagic m_magic{nw_fourcc("TASK")};
    NWTaskMgr* m_manager = nullptr;
    NWMutex m_lock;
    uint32_t m_state = kIdle;
    uint32_t m_refs = 0;
    TNodeList<NWIOContext> m_queue;
    TNodeList<NWIOContext> m_handlers;
    uint32_t m_perTurnLimit = 5;
    uint32_t m_flags = 0;
    uint32_t m_lastRun = 0;
    char m_name[16] = {};
    void* m_owner = nullptr;
    BoundLink m_bound{this};
};

}  // namespace NW
