/*
 * Runs a connection manager as events on its own task. Connections call in from their tasks to
 * move from the live list to the closing list and at last to deletion, while a periodic timer
 * checks the live ones against their limits. m_lock covers lists, count, settings and state,
 * because those calls and the manager's events meet there. Stopping lowers m_target, and later
 * events let Step walk m_state down towards it, waiting until the connection count is 0; detaching
 * then leads to the shutdown callback, which releases Stop.
 */
#include "NWMP/NWConnMgrBase.h"

#include <exception>
#include <string>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

namespace NW {

NWConnMgrBase::NWConnMgrBase(const Defaults& defaults)
    : m_defaults(defaults),
      m_checkPeriodMs(defaults.checkPeriodMs),
      m_idleLimit(defaults.idleLimit),
      m_ageLimit(defaults.ageLimit),
      m_headLimit(defaults.headLimit)
{
}

NWConnMgrBase::~NWConnMgrBase() { NWTimer::Release(&m_checkTimer); }

int NWConnMgrBase::Init(NWTaskMgr* tasks, NWTimerMgr* timers, const char* taskName)
{
    int result = AttachWithCloseHandler(tasks, _ShutdownCB, this);
    if (result != 0) return result;
    GetTask()->SetName(taskName, this);
    return AddTimer(timers, &m_checkTimer, _CheckTimerCB);
}

int NWConnMgrBase::AddTimer(NWTimerMgr* timers, NWTimer** timer, NWIOContext::Callback callback)
{
    *timer = new NWTimer;
    // Started in the stopped state; the check timer first ticks once AddActive has armed it.
    int result = (*timer)->Start(timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), callback, this);
    if (result != 0) {
        NWTimer::Release(timer);
        Detach();
    }
    return result;
}

void NWConnMgrBase::Start() { PostEvent(kEvStart << 16, nullptr, 0, 0, nullptr); }

// Must be called from outside the manager's task, since the events that end this wait are handled
// there.
void NWConnMgrBase::Stop()
{
    PostEvent(kEvStop << 16, nullptr, 0, 0, nullptr);
    m_shutdown.Wait();
}

// With since 1000 and limit 30 the answer turns true at 1030; a since of 0 is never due.
bool NWConnMgrBase::Due(uint32_t now, uint32_t since, uint32_t limit)
{
    // 64-bit: a limit of 268435456 s never comes due.
    return limit != 0 && since != 0 && static_cast<uint64_t>(now) >= static_cast<uint64_t>(since) + limit;
}

void NWConnMgrBase::AddActive(NWConnection* connection)
{
    NWMutexLock lock(m_lock);
    OnJoining(connection);
    connection->Remove();
    m_live.AddTail(connection);
    OnJoined(connection);
    // Armed by the first connection to join, even before Start; OnCheckTick ignores ticks until
    // the manager runs.
    if (!m_timerRunning && m_target == kNoStop) ArmTimer();
    Notify(m_live.GetCount());
    // A stop under way closes what joins late too.
    if (m_target < kStopped) connection->PostClose();
}

bool NWConnMgrBase::EndHead(NWConnection* connection)
{
    // The exchange lets one caller through, so OnHeadEnded does not run twice for a head when
    // OnHeadDone is followed by RemoveActive.
    if (!connection->m_inHead.exchange(false, std::memory_order_relaxed)) return false;
    OnHeadEnded(connection);
    return true;
}

void NWConnMgrBase::OnHeadDone(NWConnection* connection)
{
    NWMutexLock lock(m_lock);
    EndHead(connection);
}

void NWConnMgrBase::RemoveActive(NWConnection* connection)
{
    NWMutexLock lock(m_lock);
    // Read before Remove takes the connection out, so Notify is called only when the live count
    // really changed.
    bool wasLive = m_live.Contains(connection);
    EndHead(connection);
    connection->Remove();
    m_closing.AddTail(connection);
    OnLeft(connection);
    if (m_defaults.timerOnlyWhileLive && m_live.IsEmpty()) StopTimer();
    if (wasLive) Notify(m_live.GetCount());
}

void NWConnMgrBase::DeleteConnection(NWConnection* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    delete connection;
    --m_connectionCount;
    if (m_defaults.timerOnlyWhileLive && m_live.IsEmpty()) StopTimer();
}

void NWConnMgrBase::OnConnectionEnded(NWConnection* connection)
{
    NWMutexLock lock(m_lock);
    OnEnded(connection);
    // Locks m_lock again while it is held, which relies on the same thread being able to take it
    // twice.
    DeleteConnection(connection);
    // Posted under the lock: the manager cannot see the count reach 0, finish its stop and be
    // deleted before the post is done.
    PostEvent(kEvRecheck << 16, nullptr, 0, 0, nullptr);
}

void NWConnMgrBase::Store(uint32_t& setting, uint32_t value)
{
    NWMutexLock lock(m_lock);
    setting = value;
}

void NWConnMgrBase::SetIdleLimit(uint32_t seconds) { Store(m_idleLimit, seconds); }

void NWConnMgrBase::SetAgeLimit(uint32_t seconds) { Store(m_ageLimit, seconds); }

void NWConnMgrBase::SetHeadLimit(uint32_t seconds) { Store(m_headLimit, seconds); }

void NWConnMgrBase::SetCheckPeriod(uint32_t milliseconds)
{
    NWMutexLock lock(m_lock);
    m_checkPeriodMs = milliseconds;
    if (m_timerRunning) ArmTimer();
}

uint32_t NWConnMgrBase::GetConnectionCount()
{
    NWMutexLock lock(m_lock);
    return m_connectionCount;
}

uint32_t NWConnMgrBase::GetActiveCount()
{
    NWMutexLock lock(m_lock);
    return m_live.GetCount();
}

void NWConnMgrBase::ArmTimer()
{
    uint64_t period = 0;
    // A period of 2500 ms becomes 2 s and 500000000 ns.
    nw_time_make(&period, m_checkPeriodMs / 1000, static_cast<uint64_t>(m_checkPeriodMs % 1000) * 1000000);
    m_checkTimer->Reset(NWTimer::kPeriodic, nullptr, &period, false);
    m_timerRunning = true;
}

void NWConnMgrBase::StopTimer()
{
    if (!m_timerRunning) return;
    // Queued ticks are dropped.
    m_checkTimer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
    m_timerRunning = false;
}

void NWConnMgrBase::CloseAll()
{
    // Closes are posted, not done here: a connection ends on its own task and comes back through
    // OnConnectionEnded. One that is counted but in neither list is closed when it joins.
    ForEachIn<NWConnection>(m_live, [](NWConnection* c) { c->PostClose(); });
    ForEachIn<NWConnection>(m_closing, [](NWConnection* c) { c->PostClose(); });
}

// Returns 0 when no stop is under way, so the event still needs handling. With two connections, a
// stop goes from kRunning to kStopping and returns; a recheck that finds 1 left returns again, and
// the one that finds 0 goes through kStopped to kDetached in the same call.
int NWConnMgrBase::Step()
{
    if (m_target >= m_state) return 0;
    for (;;) {
        switch (m_state) {
        case kRunning:
            StopTimer();
            OnStopping();
            m_state = kStopping;
            CloseAll();
            if (m_target == kStopping) return 1;
            break;
        case kStopping:
            if (m_connectionCount != 0) return 1;
            m_state = kStopped;
            if (m_target == kStopped) return 1;
            break;
        case kStopped:
            // Never started: connections made meanwhile are closed and waited for all the same.
            if (m_connectionCount != 0) {
                CloseAll();
                return 1;
            }
            NWTimer::Release(&m_checkTimer);
            m_timerRunning = false;
            OnReleasing();
            m_state = kDetached;
            Detach();
            return 1;
        default: return 1;
        }
    }
}

void NWConnMgrBase::LogFailure(const char* operation)
{
    const std::string function = std::string(m_defaults.className) + "::" + operation;
    nw_log_error(__FILE__, __LINE__, function.c_str(), "Unexcepted error occurred!");
}

bool NWConnMgrBase::_EventProc(NWEvent* event)
{
    NWMutexLock lock(m_lock);
    // During a stop an event only moves the ladder on and is not dispatched, so a late Start
    // cannot revive the manager.
    if (Step() != 0) return true;
    try {
        switch (event->type >> 16) {
        case kEvStart:
            if (m_state == kStopped) m_state = kRunning;
            break;
        case kEvStop: m_target = kDetached; break;
        case kEvRecheck: break;
        default: nw_event_invoke(event); break;
        }
    } catch (const std::exception&) {
        LogFailure("_EventProc");
        // A handler that throws stops the manager as kEvStop would; the Step below begins it at
        // once.
        m_target = kDetached;
    }
    Step();
    return true;
}

void NWConnMgrBase::_ShutdownCB(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<NWConnMgrBase*>(record->m_context);
    record->Free();
    // The event is the last thing touched: Stop's caller deletes the manager once it is set.
    try {
        self->m_shutdown.Set();
    } catch (const std::exception&) {
        self->LogFailure("_ShutdownCB");
    }
}

void NWConnMgrBase::_CheckTimerCB(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<NWConnMgrBase*>(record->m_context);
    record->Free();
    try {
        self->OnCheckTick();
    } catch (const std::exception&) {
        self->LogFailure("_EventProc");
    }
}

void NWConnMgrBase::OnCheckTick()
{
    NWMutexLock lock(m_lock);
    if (!IsRunning()) return;
    uint32_t now = static_cast<uint32_t>(nw_time());
    // One tick can post several events to one connection.
    ForEachIn<NWConnection>(m_live, [&](NWConnection* c) {
        // The walk takes the next node after this visit, so neither CheckOwn nor OnLimitDue may
        // unlink or delete the connection here.
        CheckOwn(now, c);
        if (Due(now, c->GetLastIoTime(), m_idleLimit)) c->OnLimitDue(NWConnLimit::kIdle);
        if (Due(now, c->GetStartTime(), m_ageLimit)) c->OnLimitDue(NWConnLimit::kAge);
        if (c->IsInHead() && Due(now, c->GetStartTime(), m_headLimit)) c->OnLimitDue(NWConnLimit::kHead);
    });
}

} // namespace NW
