#include "NetConnOutMgr.h"

#include <exception>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

#include "NetConnOut.h"

using namespace NW;

namespace RTMP {

NetConnOutMgr::~NetConnOutMgr() { NWTimer::Release(&m_timer); }

int NetConnOutMgr::Init(NWTaskMgr* tasks, NWTimerMgr* timers)
{
    int result = Attach(tasks);
    if (result != 0) return result;
    GetTask()->SetName("NetConnOutMgr", this);
    m_timer = new NWTimer;
    result = m_timer->Start(timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), _CheckTimerCB, this);
    if (result != 0) {
        NWTimer::Release(&m_timer);
        Detach();
    }
    return result;
}

NetConnOut* NetConnOutMgr::CreateConnection()
{
    NWMutexLock lock(m_lock);
    try {
        NetConnOut* connection = new NetConnOut(this);
        m_connecting.AddTail(connection);
        ++m_created;
        return connection;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void NetConnOutMgr::AddActive(NetConnOut* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    m_active.AddTail(connection);
    if (!m_timerRunning) ArmTimer();
}

void NetConnOutMgr::MoveToClosing(NetConnOut* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    m_closing.AddTail(connection);
    if (m_active.IsEmpty()) StopTimer();
}

void NetConnOutMgr::RemoveConnection(NetConnOut* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    delete connection;
    --m_created;
    if (m_active.IsEmpty()) StopTimer();
}

void NetConnOutMgr::SetLimits(uint32_t checkPeriodMs, uint32_t idleLimit, uint32_t ageLimit)
{
    NWMutexLock lock(m_lock);
    m_checkPeriodMs = checkPeriodMs;
    m_idleLimit = idleLimit;
    m_ageLimit = ageLimit;
    if (m_timerRunning) ArmTimer();
}

uint32_t NetConnOutMgr::GetConnectionCount()
{
    NWMutexLock lock(m_lock);
    return m_created;
}

uint32_t NetConnOutMgr::GetActiveCount()
{
    NWMutexLock lock(m_lock);
    return m_active.GetCount();
}

void NetConnOutMgr::ArmTimer()
{
    uint64_t period = 0;
    nw_time_make(&period, m_checkPeriodMs / 1000, static_cast<uint64_t>(m_checkPeriodMs % 1000) * 1000000);
    m_timer->Reset(NWTimer::kPeriodic, nullptr, &period, false);
    m_timerRunning = true;
}

void NetConnOutMgr::StopTimer()
{
    if (!m_timerRunning) return;
    m_timer->Reset(NWTimer::kStopped, nullptr, nullptr, false);
    m_timerRunning = false;
}

bool NetConnOutMgr::_EventProc(NWEvent* event)
{
    try {
        nw_event_invoke(event);
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConnOutMgr::_EventProc", "Unexcepted error occurred!");
    }
    return true;
}

void NetConnOutMgr::_CheckTimerCB(NWTask*, NWIOContext* record)
{
    NetConnOutMgr* self = static_cast<NetConnOutMgr*>(record->m_context);
    record->Free();
    try {
        self->OnCheckTick();
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConnOutMgr::_EventProc", "Unexcepted error occurred!");
    }
}

void NetConnOutMgr::OnCheckTick()
{
    NWMutexLock lock(m_lock);
    uint32_t now = static_cast<uint32_t>(nw_time());
    for (NetConnOut* c = m_active.IsEmpty() ? nullptr : m_active.Begin(); c != nullptr; c = m_active.NextOf(c)) {
        uint32_t connected = c->GetConnectTime();
        // However busy: a pull is asked for again after the age limit.
        if (now >= c->GetLastIoTime() + m_idleLimit || (connected != 0 && now >= connected + m_ageLimit)) c->Close();
    }
}

} // namespace RTMP
