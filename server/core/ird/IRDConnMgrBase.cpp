#include "IRDConnMgrBase.h"

#include <string>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

#include "IRDConnBase.h"

using namespace NW;

namespace IRD {

namespace {

IRDConnBase* First(const TNodeList<IRDConnBase>& list) { return list.IsEmpty() ? nullptr : list.Begin(); }

void PostTo(IRDConnBase* connection, uint32_t type)
{
    connection->PostEvent(type << 16, nullptr, 0, 0, nullptr);
}

} // namespace

IRDConnMgrBase::~IRDConnMgrBase()
{
    NWTimer::Release(&m_checkTimer);
}

int IRDConnMgrBase::Init(NWTaskMgr* tasks, NWTimerMgr* timers, const char* taskName)
{
    int result = Attach(tasks);
    if (result != 0)
        return result;
    result = GetTask()->AddHandler(_ShutdownCB, this);
    if (result == 0) {
        GetTask()->SetName(taskName, this);
        m_checkTimer = new NWTimer;
        result = m_checkTimer->Start(timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), _CheckTimerCB, this);
    }
    if (result != 0) {
        NWTimer::Release(&m_checkTimer);
        Detach();
    }
    return result;
}

void IRDConnMgrBase::Start() { PostEvent(kEvStart << 16, nullptr, 0, 0, nullptr); }

void IRDConnMgrBase::Stop()
{
    PostEvent(kEvStop << 16, nullptr, 0, 0, nullptr);
    m_shutdown.Wait();
}

void IRDConnMgrBase::AddActive(IRDConnBase* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    m_active.AddTail(connection);
    if (m_active.GetCount() == 1 && !m_timerRunning)
        ArmCheckTimer();
    Notify(m_active.GetCount());
    // A stop under way closes what joins late too.
    if (m_target == 0)
        PostTo(connection, IRDConnBase::kEvClose);
}

void IRDConnMgrBase::ArmCheckTimer()
{
    uint64_t period = 0;
    nw_time_make(&period, m_checkPeriodMs / 1000, static_cast<uint64_t>(m_checkPeriodMs % 1000) * 1000000);
    m_checkTimer->Reset(NWTimer::kPeriodic, nullptr, &period, false);
    m_timerRunning = true;
}

void IRDConnMgrBase::SetCheckPeriod(uint32_t milliseconds)
{
    NWMutexLock lock(m_lock);
    m_checkPeriodMs = milliseconds;
    if (m_timerRunning && m_checkTimer != nullptr)
        ArmCheckTimer();
}

void IRDConnMgrBase::MoveToClosed(IRDConnBase* connection)
{
    NWMutexLock lock(m_lock);
    bool wasActive = m_active.Contains(connection);
    connection->Remove();
    m_closed.AddTail(connection);
    if (wasActive)
        Notify(m_active.GetCount());
}

void IRDConnMgrBase::DeleteConnection(IRDConnBase* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    delete connection;
    --m_connectionCount;
}

void IRDConnMgrBase::OnConnectionEnded(IRDConnBase* connection)
{
    NWMutexLock lock(m_lock);
    OnEnded(connection);
    DeleteConnection(connection);
    // Posted under the lock: the manager cannot see the count reach 0, finish its stop and be
    // deleted before the post is done.
    PostEvent(kEvRecheck << 16, nullptr, 0, 0, nullptr);
}

void IRDConnMgrBase::Broadcast(const IRDMCmd& command)
{
    NWMutexLock lock(m_lock);
    for (IRDConnBase* c = First(m_active); c != nullptr; c = m_active.NextOf(c))
        c->Send(command);
}

void IRDConnMgrBase::SetIdleLimit(uint32_t seconds)
{
    NWMutexLock lock(m_lock);
    m_idleLimit = seconds;
}

void IRDConnMgrBase::SetAgeLimit(uint32_t seconds)
{
    NWMutexLock lock(m_lock);
    m_ageLimit = seconds;
}

uint32_t IRDConnMgrBase::GetActiveCount()
{
    NWMutexLock lock(m_lock);
    return m_active.GetCount();
}

uint32_t IRDConnMgrBase::GetConnectionCount()
{
    NWMutexLock lock(m_lock);
    return m_connectionCount;
}

int IRDConnMgrBase::Step()
{
    if (m_target >= m_state)
        return 0;
    for (IRDConnBase* c = First(m_active); c != nullptr; c = m_active.NextOf(c))
        PostTo(c, IRDConnBase::kEvClose);
    for (IRDConnBase* c = First(m_closed); c != nullptr; c = m_closed.NextOf(c))
        PostTo(c, IRDConnBase::kEvClose);
    if (m_connectionCount != 0)
        return 1;
    if (m_checkTimer != nullptr)
        m_checkTimer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
    NWTimer::Release(&m_checkTimer);
    m_timerRunning = false;
    m_state = 0;
    Detach();
    return 1;
}

bool IRDConnMgrBase::_EventProc(NWEvent* event)
{
    NWMutexLock lock(m_lock);
    if (m_state == 0)
        return true;
    try {
        switch (event->type >> 16) {
        case kEvStart:
            if (m_state == 1)
                m_state = 2;
            break;
        case kEvStop: m_target = 0; break;
        case kEvRecheck: break;
        default: nw_event_invoke(event); break;
        }
    } catch (...) {
        nw_log_error(__FILE__, __LINE__, (std::string(ClassName()) + "::_EventProc").c_str(),
                     "Unexcepted error occurred!");
        m_target = 0;
    }
    Step();
    return true;
}

void IRDConnMgrBase::_ShutdownCB(NWTask*, NWIOContext* record)
{
    IRDConnMgrBase* self = static_cast<IRDConnMgrBase*>(record->m_context);
    record->Free();
    // The event is the last thing touched: Stop's caller may delete the manager once it is set.
    self->m_shutdown.Set();
}

void IRDConnMgrBase::_CheckTimerCB(NWTask*, NWIOContext* record)
{
    IRDConnMgrBase* self = static_cast<IRDConnMgrBase*>(record->m_context);
    record->Free();
    try {
        self->OnCheckTick();
    } catch (...) {
        nw_log_error(__FILE__, __LINE__, (std::string(self->ClassName()) + "::_EventProc").c_str(),
                     "Unexcepted error occurred!");
    }
}

void IRDConnMgrBase::OnCheckTick()
{
    NWMutexLock lock(m_lock);
    if (m_state != 2 || m_target == 0 || m_idleLimit == 0)
        return;
    uint32_t now = static_cast<uint32_t>(nw_time());
    for (IRDConnBase* c = First(m_active); c != nullptr; c = m_active.NextOf(c)) {
        if (now >= c->GetLastActivity() + m_idleLimit)
            PostTo(c, IRDConnBase::kEvIdle);
        if (now >= c->GetStartTime() + m_ageLimit)
            PostTo(c, IRDConnBase::kEvClose);
    }
}

} // namespace IRD
