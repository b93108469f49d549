#include "NetConnMgr.h"

#include <exception>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWRandom.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

#include "IEventHandler.h"
#include "NetConn.h"

using namespace NW;

namespace RTMP {

namespace {

uint64_t Milliseconds(uint32_t ms)
{
    uint64_t value = 0;
    nw_time_make(&value, ms / 1000, static_cast<uint64_t>(ms % 1000) * 1000000);
    return value;
}

// Settings change under the manager's lock, from any thread.
template <class T>
void Store(NWMutex& lock, T& field, T value)
{
    NWMutexLock hold(lock);
    field = value;
}

NetConn* First(const TNodeList<NetConn>& list) { return list.IsEmpty() ? nullptr : list.Begin(); }

void PostTo(NetConn* connection, uint32_t type, void* pointer)
{
    connection->PostEvent(type << 16, pointer, 0, 0, nullptr);
}

} // namespace

NetConnMgr::NetConnMgr() = default;

NetConnMgr::~NetConnMgr()
{
    NWTimer::Release(&m_checkTimer);
    NWTimer::Release(&m_playbackTimer);
}

int NetConnMgr::Init(NWTaskMgr* tasks, NWTimerMgr* timers, IEventHandler* observer, uint32_t maxConnections)
{
    m_observer = observer;
    m_limit = maxConnections;
    int result = Attach(tasks);
    if (result != 0) return result;
    result = GetTask()->AddHandler(_ShutdownCB, this);
    if (result == 0) {
        GetTask()->SetName("NetConnMgr", this);
        m_checkTimer = new NWTimer;
        m_playbackTimer = new NWTimer;
        result = m_checkTimer->Start(timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), _CheckTimerCB, this);
        if (result == 0)
            result = m_playbackTimer->Start(timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), _PlaybackTimerCB,
                                            this);
    }
    if (result != 0) {
        NWTimer::Release(&m_checkTimer);
        NWTimer::Release(&m_playbackTimer);
        Detach();
    }
    return result;
}

void NetConnMgr::Start() { PostEvent(kEvStart << 16, nullptr, 0, 0, nullptr); }

void NetConnMgr::Stop()
{
    {
        NWMutexLock lock(m_lock);
        for (NetConn* c = First(m_live); c != nullptr; c = m_live.NextOf(c))
            c->PostEvent(NetConn::kEvClose << 16, reinterpret_cast<void*>(1), 0, 0, nullptr);
    }
    PostEvent(kEvStop << 16, nullptr, 0, 0, nullptr);
    m_shutdown.Wait();
}

void NetConnMgr::Destroy(NetConnMgr** holder)
{
    if (*holder == nullptr) return;
    if ((*holder)->GetTask() != nullptr) (*holder)->Stop();
    delete *holder;
    *holder = nullptr;
}

NetConn* NetConnMgr::CreateConnection()
{
    NWMutexLock lock(m_lock);
    NetConn* connection = new NetConn(this);
    ++m_connectionCount;
    return connection;
}

void NetConnMgr::Notify()
{
    if (m_observer != nullptr) m_observer->OnEvent(IEventHandler::kConnectionCountChanged, m_live.GetCount(), 0);
}

void NetConnMgr::AddActive(NetConn* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    m_live.AddTail(connection);
    char id[NetConn::kClientIdLength + 1];
    do {
        nw_make_random_id(id, NetConn::kClientIdLength);
        id[NetConn::kClientIdLength] = '\0';
    } while (m_clients.Lookup(id) != nullptr);
    connection->SetStatsRecord(AddRecord());
    connection->SetClientId(id);
    *m_clients.GetOrAdd(id) = connection;
    if (m_live.GetCount() == 1 && !m_timersRunning) {
        uint64_t check = Milliseconds(m_checkPeriodMs);
        uint64_t playback = Milliseconds(kPlaybackPeriodMs);
        m_checkTimer->Reset(NWTimer::kPeriodic, nullptr, &check, false);
        m_playbackTimer->Reset(NWTimer::kPeriodic, nullptr, &playback, false);
        m_timersRunning = true;
    }
    Notify();
}

void NetConnMgr::RemoveActive(NetConn* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    if (connection->GetClientId()[0] != '\0' && m_clients.Lookup(connection->GetClientId()) == connection)
        m_clients.Remove(connection->GetClientId());
    RemoveRecord(&connection->StatsRecord());
    m_closing.AddTail(connection);
    connection->SetState(NetConn::kClosed);
    Notify();
}

void NetConnMgr::DeleteConnection(NetConn* connection)
{
    NWMutexLock lock(m_lock);
    connection->Remove();
    delete connection;
    --m_connectionCount;
}

void NetConnMgr::OnConnectionEnded(NetConn* connection)
{
    NWMutexLock lock(m_lock);
    DeleteConnection(connection);
    Notify();
    PostEvent(kEvConnectionEnded << 16, nullptr, 0, 0, nullptr);
}

int NetConnMgr::Step()
{
    if (m_target >= m_state) return 0;
    for (;;) {
        switch (m_state) {
        case 3:
            m_checkTimer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
            m_playbackTimer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
            m_timersRunning = false;
            m_state = 2;
            if (m_target == 2) return 1;
            break;
        case 2:
            if (m_connectionCount != 0) return 1;
            m_state = 1;
            if (m_target == 1) return 1;
            break;
        case 1:
            NWTimer::Release(&m_checkTimer);
            NWTimer::Release(&m_playbackTimer);
            m_state = 0;
            Detach();
            return 1;
        default: return 1;
        }
    }
}

bool NetConnMgr::_EventProc(NWEvent* event)
{
    NWMutexLock lock(m_lock);
    if (Step() != 0) return true;
    try {
        switch (event->type >> 16) {
        case kEvStart: m_state = 3; break;
        case kEvStop: m_target = 0; break;
        case kEvConnectionEnded: break;
        default: nw_event_invoke(event); break;
        }
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConnMgr::_EventProc", "Unexcepted error occurred!");
        m_target = 0;
    }
    Step();
    return true;
}

void NetConnMgr::_ShutdownCB(NWTask*, NWIOContext* record)
{
    NetConnMgr* self = static_cast<NetConnMgr*>(record->m_context);
    record->Free();
    // The event is the last thing touched: Stop's caller deletes the manager once it is set.
    try {
        self->m_shutdown.Set();
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConnMgr::_ShutdownCB", "Unexcepted error occurred!");
    }
}

void NetConnMgr::_CheckTimerCB(NWTask*, NWIOContext* record)
{
    NetConnMgr* self = static_cast<NetConnMgr*>(record->m_context);
    record->Free();
    self->OnCheckTick();
}

void NetConnMgr::_PlaybackTimerCB(NWTask*, NWIOContext* record)
{
    NetConnMgr* self = static_cast<NetConnMgr*>(record->m_context);
    record->Free();
    self->OnPlaybackTick();
}

void NetConnMgr::OnCheckTick()
{
    NWMutexLock lock(m_lock);
    if (m_state != 3 || m_target < m_state || m_rtmpTimeout == 0) return;
    uint32_t now = static_cast<uint32_t>(nw_time());
    for (NetConn* c = First(m_live); c != nullptr; c = m_live.NextOf(c)) {
        // Unsigned sums: a limit of 268435456 s never comes due.
        if (now >= c->GetLastPingTime() + m_activeCheckInterval) PostTo(c, NetConn::kEvPing, nullptr);
        if (now >= c->GetLastIoTime() + m_rtmpTimeout) PostTo(c, NetConn::kEvClose, nullptr);
        if (now >= c->GetStartTime() + m_realRtmpTimeout) PostTo(c, NetConn::kEvClose, nullptr);
    }
}

void NetConnMgr::OnPlaybackTick()
{
    NWMutexLock lock(m_lock);
    if (m_state != 3 || m_target < m_state) return;
    for (NetConn* c = First(m_live); c != nullptr; c = m_live.NextOf(c))
        if (c->GetWaitingStreams() > 0) PostTo(c, NetConn::kEvPlaybackTick, nullptr);
}

void NetConnMgr::SetActiveCheckInterval(uint32_t seconds) { Store(m_lock, m_activeCheckInterval, seconds); }

void NetConnMgr::SetRtmpTimeout(uint32_t seconds) { Store(m_lock, m_rtmpTimeout, seconds); }

void NetConnMgr::SetRealRtmpTimeout(uint32_t seconds) { Store(m_lock, m_realRtmpTimeout, seconds); }

void NetConnMgr::SetMediaFolderResolver(MediaFolderResolver resolver) { Store(m_lock, m_resolver, resolver); }

void NetConnMgr::SetConnectAdmission(ConnectAdmission admission) { Store(m_lock, m_admission, admission); }

ConnectAdmission NetConnMgr::GetConnectAdmission()
{
    NWMutexLock lock(m_lock);
    return m_admission;
}

void NetConnMgr::SetConnectionLimit(uint32_t limit) { Store(m_lock, m_limit, limit); }

uint32_t NetConnMgr::GetConnectionLimit()
{
    NWMutexLock lock(m_lock);
    return m_limit;
}

MediaFolderResolver NetConnMgr::GetMediaFolderResolver()
{
    NWMutexLock lock(m_lock);
    return m_resolver;
}

uint32_t NetConnMgr::GetConnectionCount()
{
    NWMutexLock lock(m_lock);
    return m_connectionCount;
}

NetConn* NetConnMgr::FindClient(const char* clientId)
{
    if (clientId == nullptr || clientId[0] == '\0') return nullptr;
    return m_clients.Lookup(clientId);
}

int NetConnMgr::ForClient(const char* clientId, ClientRoutine routine, void* context)
{
    NWMutexLock lock(m_lock);
    NetConn* connection = FindClient(clientId);
    if (connection == nullptr) return 23;
    routine(connection->StatsRecord(), context);
    return 0;
}

int NetConnMgr::PostToClient(const char* clientId, uint32_t eventWord, void* pointer, uint32_t value, uint8_t flag,
                             NWEventCallback callback)
{
    NWMutexLock lock(m_lock);
    NetConn* connection = FindClient(clientId);
    if (connection == nullptr) return 23;
    connection->PostEvent(eventWord, pointer, value, flag, callback);
    return 0;
}

int NetConnMgr::PostToClient(const char* clientId, void* a, void* b, void* c, void* d, void* e)
{
    return PostToClient(clientId, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)), b,
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c)),
                        static_cast<uint8_t>(reinterpret_cast<uintptr_t>(d)), reinterpret_cast<NWEventCallback>(e));
}

} // namespace RTMP
