/*
 * Queues events for an object and delivers them in order on its task. Post and PostEvent append
 * under m_lock, and ScheduleDrain posts the single m_drain record to the task, whose callback ends
 * in DrainEvents. Events posted before Attach stay queued until Attach schedules the drain.
 * Messages from Alloc share one memory pool, which is emptied when the count of outstanding
 * allocations returns to zero.
 */
#include "NWMP/NWEventFactory.h"

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"

namespace NW {

bool nw_event_invoke(NWEvent* event)
{
    if (NWEventCallback callback = event->callback) {
        event->callback = nullptr;
        callback(event);
    }
    return true;
}

NWEventFactory::NWEventFactory() = default;

NWEventFactory::~NWEventFactory()
{
    NWMutexLock hold(m_lock);
    // Events still queued are discarded here without running their callbacks; DropPendingEvents is
    // the call that runs them.
    m_pending.Clear();
    if (m_task) {
        // A drain still queued must not run on a destroyed object.
        m_task->CancelEvents(this, NW_EVENT_DRAIN, NW_EVENT_DRAIN, nullptr);
        NWTask::Release(&m_task);
    }
}

int NWEventFactory::AttachWithCloseHandler(NWTaskMgr* manager, NWIOContext::Callback handler, void* context,
                                           uint32_t perTurnLimit)
{
    int result = Attach(manager, perTurnLimit);
    if (result != 0) return result;
    result = GetTask()->AddHandler(handler, context);
    // Without its handler the task is given up again, so a failed call leaves nothing attached.
    if (result != 0) Detach();
    return result;
}

int NWEventFactory::Attach(NWTaskMgr* manager, uint32_t perTurnLimit)
{
    NWMutexLock hold(m_lock);
    try {
        m_task = new NWTask;
    } catch (...) {
        return 1;
    }
    if (int result = m_task->Bind(manager, perTurnLimit)) {
        // A task the manager refused is in none of its lists: releasing it later would hand it
        // to a manager that may be gone.
        delete m_task;
        m_task = nullptr;
        return result;
    }
    ScheduleDrain();
    return 0;
}

void NWEventFactory::Detach()
{
    NWMutexLock hold(m_lock);
    NWTask::Release(&m_task);
}

NWTask* NWEventFactory::GetTask()
{
    NWMutexLock hold(m_lock);
    return m_task;
}

void* NWEventFactory::Alloc(uint32_t bytes)
{
    NWMutexLock hold(m_lock);
    if (m_memPool.GetPool() == nullptr) m_memPool = StackMemPool();
    void* memory = m_memPool.Calloc(bytes);
    if (memory) ++m_allocations;
    return memory;
}

uint32_t NWEventFactory::PendingEvents()
{
    NWMutexLock hold(m_lock);
    return m_pending.GetCount();
}

bool NWEventFactory::Post(const NWEvent& event) { return Enqueue(event); }

int NWEventFactory::PostEvent(uint32_t type, void* message, uint32_t value, uint8_t poolFlag,
                              NWEventCallback callback)
{
    NWEvent event;
    event.type = type;
    event.message = message;
    event.value = value;
    event.poolFlag = poolFlag;
    event.callback = callback;
    return Enqueue(event) ? 0 : 1;
}

bool NWEventFactory::Enqueue(const NWEvent& event)
{
    NWMutexLock hold(m_lock);
    if (!m_pending.Append(event)) return false;
    ScheduleDrain();
    return true;
}

void NWEventFactory::ScheduleDrain()
{
    // m_scheduled keeps the one m_drain record from being posted twice. While m_draining is set no
    // new post is needed, because the running loop also takes events added by a handler.
    if (!m_task || m_pending.GetCount() == 0 || m_scheduled || m_draining) return;
    m_scheduled = true;
    NWIOContext* drain = &m_drain;
    m_task->Post(&drain);
}

void NWEventFactory::DropPendingEvents()
{
    NWMutexLock hold(m_lock);
    for (const NWEvent* pending = m_pending.First(); pending; pending = m_pending.Next(pending)) {
        // The callback is cleared in a copy, as the queue hands out const events. The callbacks
        // run with m_lock held, and the pool is emptied only after them because they may still
        // read messages in it.
        NWEvent event = *pending;
        nw_event_invoke(&event);
    }
    m_pending.Clear();
    m_memPool.Clear();
    m_allocations = 0;
}

bool NWEventFactory::_EventProc(NWEvent* event)
{
    try {
        return nw_event_invoke(event);
    } catch (...) {
        nw_log_error("NWEventQueue.cpp", 173, "NW::NWEventFactory::_EventProc", "Unexpected error occured!");
        return false;
    }
}

void NWEventFactory::_DrainEvents(NWTask*, NWIOContext* record)
{
    static_cast<NWEventFactory*>(record->m_context)->DrainEvents();
}

void NWEventFactory::DrainEvents()
{
    NWMutexLock hold(m_lock);
    m_scheduled = false;
    m_draining = true;
    NWEvent event;
    while (m_pending.TakeFirst(&event)) {
        // The lock is dropped during delivery so that other threads can post meanwhile. It must be
        // taken again before the next TakeFirst and before the guard's destructor unlocks it.
        m_lock.Unlock();
        // One event's failure must neither stop the delivery of the others nor leave the flags set.
        try {
            _EventProc(&event);
        } catch (...) {
            nw_log_error("NWEventQueue.cpp", __LINE__, "NW::NWEventFactory::_DrainEvents",
                         "Unexpected error occured!");
        }
        try {
            // Runs the callback if _EventProc left it in place or threw before reaching it; one
            // that has already run was cleared, so this does nothing.
            nw_event_invoke(&event);
        } catch (...) {
            nw_log_error("NWEventQueue.cpp", __LINE__, "NW::NWEventFactory::_DrainEvents",
                         "Unexpected error occured!");
        }
        m_lock.Lock();
        // This comes after the callback, which may still use the message's pool memory.
        if (event.poolFlag) ReleaseAllocation();
    }
    m_draining = false;
}

void NWEventFactory::ReleaseAllocation()
{
    // With three allocations the pool is emptied when the third flagged event is done. The test
    // for zero matters when a handler called DropPendingEvents, which resets the count while its
    // own event is still being delivered.
    if (m_allocations > 0 && --m_allocations == 0) m_memPool.Clear();
}

}  // namespace NW
