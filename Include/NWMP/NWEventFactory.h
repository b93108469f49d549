#pragma once
// The base of every event-driven object. Any thread may post events; they are delivered one at a
// time, in posting order, to _EventProc on the object's task. The object lock guards only the
// pending list: the object's own state is touched only from its task.

#include <cstdint>

#include "NWMP/NWEvent.h"
#include "NWMP/NWEventItemPool.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWMutex.h"
#include "NWMP/StackMemPool.h"

namespace NW {

class NWTask;
class NWTaskMgr;

// The posting interface.
class NWEventDispatcher {
public:
    virtual ~NWEventDispatcher() = default;
    virtual bool Post(const NWEvent& event) = 0;
    virtual int PostEvent(uint32_t type, void* message, uint32_t value, uint8_t poolFlag,
                          NWEventCallback callback) = 0;
    virtual bool Enqueue(const NWEvent& event) = 0;
};

class NWEventFactory : public NWEventDispatcher {
public:
    NWEventFactory();
    // Pending events are dropped without their callbacks; the task is released.
    ~NWEventFactory() override;
    NWEventFactory(const NWEventFactory&) = delete;
    NWEventFactory& operator=(const NWEventFactory&) = delete;

    // Binds a task of the manager to the object and delivers the events already pending.
    // 0, 1 when no task can be had, 22 when the manager is stopping (the object stays detached).
    // A per-turn limit of 0 takes the manager's.
    int Attach(NWTaskMgr* manager, uint32_t perTurnLimit = 0);
    // Attach (with the records per turn), then registers the task's close handler; on a failure
    // the object stays detached.
    int AttachWithCloseHandler(NWTaskMgr* manager, NWIOContext::Callback handler, void* context,
                               uint32_t perTurnLimit = 0);
    // Releases the task. A drain already queued still runs; later events stay undelivered.
    void Detach();
    // Null when not attached.
    NWTask* GetTask();

    // Zero-filled memory (rounded up to 8) for the message of an event posted with the pool flag;
    // everything allocated is released at once after the last such event has been handled.
    void* Alloc(uint32_t bytes);
    void* AllocPayload(uint32_t bytes) { return Alloc(bytes); }
    uint32_t PendingEvents();

    bool Post(const NWEvent& event) override;
    // The user data is zero-filled. 0, or 1 when the event cannot be queued (the caller keeps the
    // message; its callback is not called).
    int PostEvent(uint32_t type, void* message, uint32_t value, uint8_t poolFlag,
                  NWEventCallback callback) override;
    // False when the event cannot be queued.
    bool Enqueue(const NWEvent& event) override;

    // Calls the callback of every pending event, in order, and delivers none of them.
    void DropPendingEvents();

protected:
    // Handles one event on the object's task. The default runs the event's callback. The drain
    // runs the callback afterwards unless the procedure already did (nw_event_invoke).
    virtual bool _EventProc(NWEvent* event);

private:
    // The drain record lives inside its object: the task never frees it.
    class DrainRecord : public NWIOContext {
    public:
        explicit DrainRecord(NWEventFactory* owner) : NWIOContext(owner, NW_EVENT_DRAIN, _DrainEvents, owner) {}
        void Free() override {}
    };

    static void _DrainEvents(NWTask* task, NWIOContext* record);
    void DrainEvents();
    // Object lock held: posts the drain when events wait and none is scheduled or running.
    void ScheduleDrain();
    // Object lock held: one pool-allocated message fewer is outstanding.
    void ReleaseAllocation();

    bool m_scheduled = false;
    NWMutex m_lock;
    NWEventItemPool m_pending;
    DrainRecord m_drain{this};
    NWTask* m_task = nullptr;
    bool m_draining = false;
    // Made by the first allocation: most objects never allocate an event's data.
    StackMemPool m_memPool{0, false};
    uint32_t m_allocations = 0;
};

}  // namespace NW
