/*
 * Keeps a group of connections in a live and a closing list, closes those that exceed a time
 * limit, and stops only when the last one is gone. One lock guards the lists, the settings and the
 * stop. A periodic timer, armed by the first live connection, drives the limit checks. Stop posts
 * an event and waits; Step then lowers the state towards the target, and each connection that ends
 * posts a recheck so that Step can go on. Derived classes follow all this through the On... hooks,
 * many of which are called with the lock held.
 */
#include "ConnMgrBase.h"

#include <exception>
#include <string>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

using namespace NW;

namespace ServerConn {

ConnMgrBase::ConnMgrBase(const Defaults& defaults)
    : m_defaults(defaults),
      m_checkPeriodMs(defaults.checkPeriodMs),
      m_idleLimit(defaults.idleLimit),
      m_ageLimit(defaults.ageLimit),
      m_headLimit(defaults.headLimit)
{
}

ConnMgrBase::~ConnMgrBase() { NWTimer::Release(&m_checkTimer); }

// The close handler is _ShutdownCB, which releases the caller waiting in Stop. The timer comes
// second because it delivers its ticks to the task attached here.
int ConnMgrBase::Init(NWTaskMgr* tasks, NWTimerMgr* timers, const char* taskName)
{
    int result = AttachWithCloseHandler(tasks, _ShutdownCB, this);
    if (result != 0) return result;
    GetTask()->SetName(taskName, this);
    return AddTimer(timers, &m_checkTimer, _CheckTimerCB);
}

// The timer is created stopped and runs its callback on the manager's task. If it cannot be
// started, the manager is detached again, so a failed Init leaves neither timer nor task behind.
int ConnMgrBase::AddTimer(NWTimerMgr* timers, NWTimer** timer, NWIOContext::Callback callback)
{
    *timer = new NWTimer;
    int result = (*timer)->Start(timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), callback, this);
    if (result != 0) {
        NWTimer::Release(timer);
        Detach();
    }
    return result;
}

void ConnMgrBase::Start() { PostEvent(kEvStart << 16, nullptr, 0, 0, nullptr); }

// Blocks until the task has shut down. It must not be called with m_lock held: _EventProc needs
// that lock to carry out the stop, so the wait would never end.
void ConnMgrBase::Stop()
{
    PostEvent(kEvStop << 16, nullptr, 0, 0, nullptr);
    m_shutdown.Wait();
}

// A limit of 0 means no limit, and a start of 0 means the connection has not started yet. With
// since 1000 and limit 30 the result turns true at 1030.
bool ConnMgrBase::Due(uint32_t now, uint32_t since, uint32_t limit)
{
    // 64-bit: a limit of 268435456 s never comes due.
    return limit != 0 && since != 0 && static_cast<uint64_t>(now) >= static_cast<uint64_t>(since) + limit;
}

// Moves the connection to the live list from whatever list it was in. OnJoining sees it before the
// move, OnJoined after.
void ConnMgrBase::AddActive(Connection* connection)
{
    NWMutexLock lock(m_lock);
    OnJoining(connection);
    connection->Remove();
    m_live.AddTail(connection);
    OnJoined(connection);
    // Only the first connection arms the timer, and not once a stop has been asked for.
    if (!m_timerRunning && m_target == kNoStop) {
        ArmTimer();
        OnFirstLive();
    }
    Notify(m_live.GetCount());
    // A stop under way closes what joins late too.
    if (m_target < kStopped) connection->PostClose();
}

// The exchange lets OnHeadEnded run once for a head, although both OnHeadDone and RemoveActive
// come through here. Relaxed order is enough, as both hold the lock.
bool ConnMgrBase::EndHead(Connection* connection)
{
    if (!connection->m_inHead.exchange(false, std::memory_order_relaxed)) return false;
    OnHeadEnded(connection);
    return true;
}

void ConnMgrBase::OnHeadDone(Connection* connection)
{
    NWMutexLock lock(m_lock);
    EndHead(connection);
}

void ConnMgrBase::RemoveActive(Connection* connection)
{
    NWMutexLock lock(m_lock);
    // Has to be read before Remove takes the connection off its list. One that never became live
    // still moves to the closing list, but the live count has not changed and is not reported.
    bool wasLive = m_live.Contains(connection);
    EndHead(connection);
    connection->Remove();
    m_closing.AddTail(connection);
    OnLeft(connection);
    if (m_defaults.timerOnlyWhileLive && m_live.IsEmpty()) StopTimer();
    if (wasLive) Notify(m_live.GetCount());
}

// The delete happens under the lock, so a walk over the lists never meets a connection that is
// already gone.
void ConnMgrBase::DeleteConnection(Connection* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    delete connection;
    --m_connectionCount;
    if (m_defaults.timerOnlyWhileLive && m_live.IsEmpty()) StopTimer();
}

void ConnMgrBase::OnConnectionEnded(Connection* connection)
{
    // DeleteConnection takes the same lock again, so m_lock has to be recursive.
    NWMutexLock lock(m_lock);
    OnEnded(connection);
    DeleteConnection(connection);
    // Posted under the lock: the manager cannot see the count reach 0, finish its stop and be
    // deleted before the post is done.
    PostEvent(kEvRecheck << 16, nullptr, 0, 0, nullptr);
}

void ConnMgrBase::Store(uint32_t& setting, uint32_t value)
{
    NWMutexLock lock(m_lock);
    setting = value;
}

void ConnMgrBase::SetIdleLimit(uint32_t seconds) { Store(m_idleLimit, seconds); }

void ConnMgrBase::SetAgeLimit(uint32_t seconds) { Store(m_ageLimit, seconds); }

void ConnMgrBase::SetHeadLimit(uint32_t seconds) { Store(m_headLimit, seconds); }

// A running timer is armed anew with the new period; otherwise the value waits for the next
// ArmTimer.
void ConnMgrBase::SetCheckPeriod(uint32_t milliseconds)
{
    NWMutexLock lock(m_lock);
    m_checkPeriodMs = milliseconds;
    if (m_timerRunning) ArmTimer();
}

uint32_t ConnMgrBase::GetConnectionCount()
{
    NWMutexLock lock(m_lock);
    return m_connectionCount;
}

uint32_t ConnMgrBase::GetActiveCount()
{
    NWMutexLock lock(m_lock);
    return m_live.GetCount();
}

void ConnMgrBase::ArmTimer()
{
    uint64_t period = 0;
    // The period is split into whole seconds and nanoseconds: 2500 ms becomes 2 s and 500000000
    // ns.
    nw_time_make(&period, m_checkPeriodMs / 1000, static_cast<uint64_t>(m_checkPeriodMs % 1000) * 1000000);
    m_checkTimer->Reset(NWTimer::kPeriodic, nullptr, &period, false);
    m_timerRunning = true;
}

void ConnMgrBase::StopTimer()
{
    if (!m_timerRunning) return;
    // Queued ticks are dropped.
    m_checkTimer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
    m_timerRunning = false;
}

// Only posts: each connection closes on its own task and leaves its list later, through
// RemoveActive or DeleteConnection.
void ConnMgrBase::CloseAll()
{
    ForEachIn<Connection>(m_live, [](Connection* c) { c->PostClose(); });
    ForEachIn<Connection>(m_closing, [](Connection* c) { c->PostClose(); });
}

// Returns 0 if there is nothing to stop, and 1 once it has gone as far as it can for now. Stopping
// with two live connections, the first call posts their closes and returns at kStopping, because
// the count is 2. The rechecks posted as they end call it again, and at count 0 it runs on through
// kStopped, releases the timer and detaches.
int ConnMgrBase::Step()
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

void ConnMgrBase::LogFailure(const char* operation)
{
    const std::string function = std::string(m_defaults.className) + "::" + operation;
    nw_log_error(__FILE__, __LINE__, function.c_str(), "Unexcepted error occurred!");
}

bool ConnMgrBase::_EventProc(NWEvent* event)
{
    NWMutexLock lock(m_lock);
    // While a stop is under way an event serves only as an occasion to go on with it, and is not
    // dispatched.
    if (Step() != 0) return true;
    try {
        switch (event->type >> 16) {
        case kEvStart:
            // Starting counts only from kStopped, so a second start event changes nothing.
            if (m_state == kStopped) m_state = kRunning;
            break;
        case kEvStop: m_target = kDetached; break;
        case kEvRecheck: break;
        default: nw_event_invoke(event); break;
        }
    } catch (const std::exception&) {
        LogFailure("_EventProc");
        m_target = kDetached;
    }
    // A stop requested just above begins within the same event.
    Step();
    return true;
}

void ConnMgrBase::_ShutdownCB(NWTask*, NWIOContext* record)
{
    // The context is read first, since the record is given back on the next line.
    auto* self = static_cast<ConnMgrBase*>(record->m_context);
    record->Free();
    // The event is the last thing touched: Stop's caller deletes the manager once it is set.
    try {
        self->m_shutdown.Set();
    } catch (const std::exception&) {
        self->LogFailure("_ShutdownCB");
    }
}

void ConnMgrBase::_CheckTimerCB(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<ConnMgrBase*>(record->m_context);
    record->Free();
    try {
        self->OnCheckTick();
    } catch (const std::exception&) {
        self->LogFailure("_EventProc");
    }
}

void ConnMgrBase::OnCheckTick()
{
    NWMutexLock lock(m_lock);
    // A tick can still arrive when the manager is not running, and must then post nothing.
    if (!IsRunning()) return;
    uint32_t now = static_cast<uint32_t>(nw_time());
    // One tick can post several events to one connection.
    ForEachIn<Connection>(m_live, [&](Connection* c) {
        CheckOwn(now, c);
        if (Due(now, c->GetLastIoTime(), m_idleLimit)) c->OnLimitDue(Limit::kIdle);
        if (Due(now, c->GetStartTime(), m_ageLimit)) c->OnLimitDue(Limit::kAge);
        if (c->IsInHead() && Due(now, c->GetStartTime(), m_headLimit)) c->OnLimitDue(Limit::kHead);
    });
}

} // namespace ServerConn
