/*
 * Runs the records of one object one after another. Whoever moves the task from idle to ready, by
 * a post or by dropping the last reference, hands it to the manager, whose worker calls RunTurn; a
 * post to a ready or running task just queues. Once no reference and no record is left, the turn
 * queues the close handlers, runs them and reports the task for deletion. MakeReady is called with
 * the task lock released, because Destroy takes task locks while holding the manager's lock.
 */
#include "NWMP/NWTask.h"

#include <cstring>

#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWTime.h"

namespace NW {
namespace {

// The first record of a list, null when it is empty.
NWIOContext* first_of(const TNodeList<NWIOContext>& list) { return list.IsEmpty() ? nullptr : list.Begin(); }

}  // namespace

NWTask::NWTask() = default;

NWTask::~NWTask() { FreeRecords(); }

int NWTask::Bind(NWTaskMgr* manager, uint32_t perTurnLimit)
{
    m_manager = manager;
    m_state = kIdle;
    m_refs = 1;
    m_perTurnLimit = perTurnLimit;
    m_flags = 0;
    m_lastRun = 0;
    m_owner = nullptr;
    // Destroy sets m_stopping under this lock, so a task is either listed before the stop, and
    // closed by it, or refused with 22 and in neither list.
    NWMutexLock hold(manager->m_lock);
    if (manager->m_stopping) return 22;
    if (m_perTurnLimit == 0) m_perTurnLimit = manager->m_perTurnLimit;
    manager->m_registered.AddTail(this);
    manager->m_bound.AddTail(&m_bound);
    return 0;
}

void NWTask::AddRef(NWTask** out)
{
    {
        NWMutexLock hold(m_lock);
        ++m_refs;
    }
    *out = this;
}

void NWTask::Release(NWTask** task)
{
    NWTask* released = *task;
    *task = nullptr;
    if (!released) return;
    bool ready = false;
    {
        NWMutexLock hold(released->m_lock);
        // Only an idle task needs waking to close; a ready or running one finds m_refs at 0 in its
        // own turn.
        if (--released->m_refs == 0 && released->m_state == kIdle) {
            released->m_state = kReady;
            ready = true;
        }
    }
    if (ready) released->m_manager->MakeReady(released);
}

// The reference drops under the same lock as the post, so no turn can see it gone without the
// record and close the task too early.
bool NWTask::Enqueue(NWIOContext* record, bool release)
{
    NWMutexLock hold(m_lock);
    m_queue.AddTail(record);
    if (release) --m_refs;
    if (m_state != kIdle) return false;
    m_state = kReady;
    return true;
}

void NWTask::Post(NWIOContext** record)
{
    NWIOContext* posted = *record;
    *record = nullptr;
    if (Enqueue(posted, false)) m_manager->MakeReady(this);
}

void NWTask::PostAndRelease(NWIOContext** record)
{
    NWIOContext* posted = *record;
    *record = nullptr;
    if (Enqueue(posted, true)) m_manager->MakeReady(this);
}

int NWTask::AddHandler(NWIOContext::Callback callback, void* context)
{
    NWIOContext* handler;
    try {
        handler = new NWIOContext(nullptr, NW_EVENT_TASK_CLOSE, callback, context);
    } catch (...) {
        return 1;
    }
    {
        // kClosing is tested under the lock because Close drains m_handlers just once: a handler
        // added later would be freed unrun.
        NWMutexLock hold(m_lock);
        if (!(m_flags & kClosing)) {
            m_handlers.AddTail(handler);
            return 0;
        }
    }
    handler->Free();
    return 22;
}

void NWTask::SetName(const char* name, void* owner)
{
    NWMutexLock hold(m_lock);
    std::strncpy(m_name, name ? name : "", sizeof m_name - 1);
    m_name[sizeof m_name - 1] = '\0';
    m_owner = owner;
}

void NWTask::GetLastRunTime(uint32_t* seconds)
{
    NWMutexLock hold(m_lock);
    *seconds = m_lastRun;
}

uint32_t NWTask::CollectEvents(const void* target, uint32_t lowest, uint32_t highest, const void* key,
                               NWNodeList* out, bool skipProtected)
{
    uint32_t moved = 0;
    NWMutexLock hold(m_lock);
    for (NWIOContext* record = first_of(m_queue); record;) {
        // Read first, since AddTail relinks the record into the out list.
        NWIOContext* next = m_queue.NextOf(record);
        if (record->m_code >= lowest && record->m_code <= highest && (!target || record->m_target == target) &&
            (!key || record->m_key == key) && !(skipProtected && (record->m_flags & NW_IOCTX_PROTECTED))) {
            out->AddTail(record);
            ++moved;
        }
        record = next;
    }
    return moved;
}

uint32_t NWTask::GetQueuedCount()
{
    NWMutexLock hold(m_lock);
    return m_queue.GetCount();
}

uint32_t NWTask::CancelEvents(const void* target, uint32_t lowest, uint32_t highest, const void* key)
{
    TNodeList<NWIOContext> cancelled;
    uint32_t count = CollectEvents(target, lowest, highest, key, &cancelled, true);
    while (NWIOContext* record = cancelled.RemoveHead()) record->Free();
    return count;
}

// Handlers A, B, C leave from the tail and join the queue as C, B, A, behind records already
// waiting. The flag makes a second call do nothing.
bool NWTask::Close()
{
    if (m_flags & kClosing) return false;
    m_flags |= kClosing;
    bool ready = m_state == kIdle;
    if (ready) m_state = kReady;
    while (NWIOContext* handler = m_handlers.RemoveTail()) m_queue.AddTail(handler);
    return ready;
}

NWTask::TurnEnd NWTask::RunTurn()
{
    NWMutexLock hold(m_lock);
    m_state = kRunning;
    m_lastRun = uint32_t(nw_time());
    uint32_t count = 0;
    for (;;) {
        if (NWIOContext* record = m_queue.RemoveHead()) {
            if (record->m_callback) {
                // Unlocked so that the callback may post to this very task. m_state is still
                // kRunning, so such a post only queues and no second worker gets the task.
                m_lock.Unlock();
                record->m_callback(this, record);
                m_lock.Lock();
            } else {
                record->Free();
            }
            ++count;
        }
        // Without handlers the queue stays empty and the task finishes in this same pass.
        if (m_refs == 0 && m_queue.IsEmpty() && !(m_flags & kClosing)) Close();
        if (m_queue.IsEmpty()) {
            if (m_refs == 0 && (m_flags & kClosing)) {
                m_state = kFinished;
                return TurnEnd::kDelete;
            }
            m_state = kIdle;
            return TurnEnd::kIdle;
        }
        // With a limit of 5, 12 waiting records take turns of 5, 5 and 2. Exactly 5 need no
        // requeue, since the empty queue is tested first.
        if (count >= m_perTurnLimit) {
            m_state = kReady;
            return TurnEnd::kRequeue;
        }
    }
}

void NWTask::FreeRecords()
{
    while (NWIOContext* record = m_queue.RemoveHead()) record->Free();
    while (NWIOContext* record = m_handlers.RemoveHead()) record->Free();
}

}  // namespace NW
