#include "HTTPConnMgr.h"

#include <strings.h>
#include <sys/resource.h>

#include <algorithm>
#include <exception>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

#include "IHTTPHandler.h"

using namespace NW;

namespace HTTP {

namespace {

HTTPConn* First(const TNodeList<HTTPConn>& list) { return list.IsEmpty() ? nullptr : list.Begin(); }

void PostTo(HTTPConn* connection, uint32_t type) { connection->PostEvent(type << 16, nullptr, 0, 0, nullptr); }

// A limit of 0 never comes due.
bool Due(uint32_t now, uint32_t since, uint32_t limit)
{
    return limit != 0 && static_cast<uint64_t>(now) >= static_cast<uint64_t>(since) + limit;
}

uint32_t DefaultHeadsPendingLimit()
{
    rlimit limit{};
    uint64_t descriptors = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    return static_cast<uint32_t>(std::clamp<uint64_t>(descriptors / 4, 16, 65536));
}

} // namespace

HTTPConnMgr::HTTPConnMgr() : m_headsPendingLimit(DefaultHeadsPendingLimit()) {}

HTTPConnMgr::~HTTPConnMgr() { NWTimer::Release(&m_checkTimer); }

int HTTPConnMgr::Init(NWTaskMgr* tasks, NWTimerMgr* timers, IHTTPHandler* observer)
{
    m_observer = observer;
    int result = AttachWithCloseHandler(tasks, _ShutdownCB, this);
    if (result != 0) return result;
    GetTask()->SetName("HTTPConnMgr", this);
    m_checkTimer = new NWTimer;
    result = m_checkTimer->Start(timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), _CheckTimerCB, this);
    if (result != 0) {
        NWTimer::Release(&m_checkTimer);
        Detach();
        return result;
    }
    PostEvent(kEvStart << 16, nullptr, 0, 0, nullptr);
    return 0;
}

void HTTPConnMgr::Destroy(HTTPConnMgr** holder)
{
    HTTPConnMgr* self = *holder;
    if (self == nullptr) return;
    if (self->GetTask() != nullptr) {
        self->PostEvent(kEvStop << 16, nullptr, 0, 0, nullptr);
        self->m_shutdown.Wait();
    }
    delete self;
    *holder = nullptr;
}

HTTPConn* HTTPConnMgr::CreateConnection()
{
    NWMutexLock lock(m_lock);
    auto* connection = new HTTPConn;
    ++m_connectionCount;
    return connection;
}

void HTTPConnMgr::DeleteConnection(HTTPConn* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    delete connection;
    --m_connectionCount;
}

void HTTPConnMgr::AddActive(HTTPConn* connection)
{
    NWMutexLock lock(m_lock);
    if (m_headsPending >= m_headsPendingLimit) {
        for (HTTPConn* c = First(m_live); c != nullptr; c = m_live.NextOf(c)) {
            if (!c->m_headCounted) continue;
            DropHeadCount(c);
            PostTo(c, HTTPConn::kEvCloseIdle);
            break;
        }
    }
    m_live.AddTail(connection);
    connection->m_headCounted = true;
    ++m_headsPending;
    if (!m_timerRunning) {
        uint64_t period = 0;
        nw_time_make(&period, m_checkPeriodMs / 1000, static_cast<uint64_t>(m_checkPeriodMs % 1000) * 1000000);
        m_checkTimer->Reset(NWTimer::kPeriodic, nullptr, &period, false);
        m_timerRunning = true;
    }
    if (m_observer != nullptr) m_observer->OnConnectionCount(m_live.GetCount());
}

void HTTPConnMgr::OnHeadDone(HTTPConn* connection)
{
    NWMutexLock lock(m_lock);
    DropHeadCount(connection);
}

void HTTPConnMgr::DropHeadCount(HTTPConn* connection)
{
    if (!connection->m_headCounted) return;
    connection->m_headCounted = false;
    --m_headsPending;
}

void HTTPConnMgr::RemoveActive(HTTPConn* connection)
{
    NWMutexLock lock(m_lock);
    DropHeadCount(connection);
    m_closing.AddTail(connection);
    if (m_observer != nullptr) m_observer->OnConnectionCount(m_live.GetCount());
}

void HTTPConnMgr::OnConnectionEnded(HTTPConn* connection)
{
    DeleteConnection(connection);
    PostEvent(kEvConnectionEnded << 16, nullptr, 0, 0, nullptr);
}

void HTTPConnMgr::AddFilter(HTTPFilter* filter)
{
    NWMutexLock lock(m_lock);
    for (HTTPFilter* f = m_filters.IsEmpty() ? nullptr : m_filters.Begin(); f != nullptr; f = m_filters.NextOf(f))
        if (strcasecmp(f->GetName().c_str(), filter->GetName().c_str()) == 0) return;
    m_filters.AddTail(filter);
}

HTTPFilter* HTTPConnMgr::FindFilter(const char* path)
{
    NWMutexLock lock(m_lock);
    for (HTTPFilter* f = m_filters.IsEmpty() ? nullptr : m_filters.Begin(); f != nullptr; f = m_filters.NextOf(f))
        if (f->Matches(path)) return f;
    return nullptr;
}

void HTTPConnMgr::Store(uint32_t& setting, uint32_t value)
{
    NWMutexLock lock(m_lock);
    setting = value;
}

void HTTPConnMgr::SetIdleLimit(uint32_t seconds) { Store(m_idleLimit, seconds); }

void HTTPConnMgr::SetAgeLimit(uint32_t seconds) { Store(m_ageLimit, seconds); }

void HTTPConnMgr::SetHeadLimit(uint32_t seconds) { Store(m_headLimit, seconds); }

void HTTPConnMgr::SetBodyLimit(uint32_t seconds) { Store(m_bodyLimit, seconds); }

void HTTPConnMgr::SetHeadsPendingLimit(uint32_t connections)
{
    Store(m_headsPendingLimit, std::max<uint32_t>(1, connections));
}

void HTTPConnMgr::SetCheckPeriod(uint32_t milliseconds) { Store(m_checkPeriodMs, milliseconds); }

uint32_t HTTPConnMgr::GetConnectionCount()
{
    NWMutexLock lock(m_lock);
    return m_connectionCount;
}

uint32_t HTTPConnMgr::GetHeadsPending()
{
    NWMutexLock lock(m_lock);
    return m_headsPending;
}

void HTTPConnMgr::OnCheckTick()
{
    NWMutexLock lock(m_lock);
    if (m_state != 2 || m_target < m_state) return;
    uint32_t now = static_cast<uint32_t>(nw_time());
    for (HTTPConn* c = First(m_live); c != nullptr; c = m_live.NextOf(c)) {
        if (Due(now, c->GetLastIoTime(), m_idleLimit)) PostTo(c, HTTPConn::kEvCloseIdle);
        if (Due(now, c->GetStartTime(), m_ageLimit)) PostTo(c, HTTPConn::kEvCloseAged);
        HTTPConn::Phase phase = c->GetPhase();
        uint32_t phaseLimit = phase == HTTPConn::kPhaseHead   ? m_headLimit
                              : phase == HTTPConn::kPhaseBody ? m_bodyLimit
                                                              : 0;
        if (Due(now, c->GetStartTime(), phaseLimit)) PostTo(c, HTTPConn::kEvCloseIdle);
    }
}

int HTTPConnMgr::Step()
{
    if (m_target >= m_state) return 0;
    if (m_state > 0) {
        for (HTTPConn* c = First(m_live); c != nullptr; c = m_live.NextOf(c)) PostTo(c, HTTPConn::kEvCloseIdle);
        if (m_connectionCount != 0) return 1;
        m_checkTimer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
        m_timerRunning = false;
        NWTimer::Release(&m_checkTimer);
        m_state = 0;
        Detach();
    }
    return 1;
}

bool HTTPConnMgr::_EventProc(NWEvent* event)
{
    NWMutexLock lock(m_lock);
    if (Step() != 0) return true;
    try {
        switch (event->type >> 16) {
        case kEvStart: m_state = 2; break;
        case kEvStop: m_target = 0; break;
        case kEvConnectionEnded: break;
        default: nw_event_invoke(event); break;
        }
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "HTTP::HTTPConnMgr::_EventProc", "Unexcepted error occurred!");
        m_target = 0;
    }
    Step();
    return true;
}

void HTTPConnMgr::_ShutdownCB(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<HTTPConnMgr*>(record->m_context);
    record->Free();
    try {
        self->m_shutdown.Set();
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "HTTP::HTTPConnMgr::_ShutdownCB", "Unexcepted error occurred!");
    }
}

void HTTPConnMgr::_CheckTimerCB(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<HTTPConnMgr*>(record->m_context);
    record->Free();
    self->OnCheckTick();
}

} // namespace HTTP
