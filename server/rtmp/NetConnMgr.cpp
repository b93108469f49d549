/*
 * Keeps track of accepted RTMP connections on top of the shared connection manager: it gives each
 * one that joins an id, lets other code reach it by that id, asks for pings and drives a playback
 * tick. Init comes first and adds the playback timer, which rests until WantPlaybackTicks arms it;
 * OnPlaybackTick stops it again when no stream waits. OnJoined and OnLeft maintain m_clients,
 * where ForClient and PostToClient look connections up. Settings, tick state and those lookups are
 * guarded by the base's lock.
 */
#include "NetConnMgr.h"

#include "NWMP/NWRandom.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

#include "IEventHandler.h"
#include "NetConn.h"

using namespace NW;

namespace RTMP {

namespace {

// Settings change under the manager's lock, from any thread.
template <class T>
void Set(NWMutex& lock, T& field, T value)
{
    NWMutexLock hold(lock);
    field = value;
}

void PostTo(NetConn* connection, uint32_t type)
{
    // The event type sits in the upper 16 bits of the word, so a type of 3 is posted as 0x30000.
    // The event carries no payload, hence no callback to free one.
    connection->PostEvent(type << 16, nullptr, 0, 0, nullptr);
}

// The cast is unchecked and relies on CreateConnection making NetConn objects.
NetConn* AsNetConn(NW::NWConnection* connection) { return static_cast<NetConn*>(connection); }

// RtmpTimeout 60 s, RealRtmpTimeout 3600 s.
constexpr NW::NWConnMgrBase::Defaults kDefaults{"RTMP::NetConnMgr", NetConnMgr::kCheckPeriodMs, 60, 3600,
                                                      NetConnMgr::kHeadLimit, false};

} // namespace

NetConnMgr::NetConnMgr() : NWConnMgrBase(kDefaults) {}

NetConnMgr::~NetConnMgr() { NWTimer::Release(&m_playbackTimer); }

int NetConnMgr::Init(NWTaskMgr* tasks, NWTimerMgr* timers, IEventHandler* observer, uint32_t maxConnections)
{
    // Observer and limit are stored before the base is handed the timers, so a callback that
    // follows finds them set.
    m_observer = observer;
    m_limit = maxConnections;
    int result = NWConnMgrBase::Init(tasks, timers, "NetConnMgr");
    // A failure of the base is returned as it is, and the playback timer is then not added.
    return result != 0 ? result : AddTimer(timers, &m_playbackTimer, _PlaybackTimerCB);
}

NetConn* NetConnMgr::CreateConnection() { return NewConnection<NetConn>(this); }

void NetConnMgr::Notify(uint32_t liveCount)
{
    if (m_observer != nullptr) m_observer->OnEvent(IEventHandler::kConnectionCountChanged, liveCount, 0);
}

void NetConnMgr::OnJoined(NW::NWConnection* joined)
{
    NetConn* connection = AsNetConn(joined);
    char id[NetConn::kClientIdLength + 1];
    // Ids are drawn until one is not in use, since a duplicate would take over another
    // connection's map entry. The terminator must be in place before the lookup reads the id as a
    // string.
    do {
        nw_make_random_id(id, NetConn::kClientIdLength);
        id[NetConn::kClientIdLength] = '\0';
    } while (m_clients.Lookup(id) != nullptr);
    connection->SetStatsRecord(AddRecord());
    connection->SetClientId(id);
    *m_clients.GetOrAdd(id) = connection;
}

void NetConnMgr::OnLeft(NW::NWConnection* left)
{
    NetConn* connection = AsNetConn(left);
    // A connection without an id has no entry, and the comparison keeps it from removing an entry
    // that belongs to another one.
    if (connection->GetClientId()[0] != '\0' && m_clients.Lookup(connection->GetClientId()) == connection)
        m_clients.Remove(connection->GetClientId());
    RemoveRecord(&connection->StatsRecord());
    connection->SetState(NetConn::kClosed);
}

void NetConnMgr::CheckOwn(uint32_t now, NW::NWConnection* connection)
{
    // A ping is asked for before the idle limit is looked at: its send counts as I/O.
    NetConn* c = AsNetConn(connection);
    if (Due(now, c->GetLastPingTime(), m_activeCheckInterval)) PostTo(c, NetConn::kEvPing);
}

void NetConnMgr::WantPlaybackTicks()
{
    NWMutexLock lock(NWConnMgrBase::m_lock);
    if (m_playbackTicking || !IsRunning()) return;
    uint64_t playback = 0;
    // Milliseconds become nanoseconds: 500 * 1000000 = 500000000. The cast keeps the product in 64
    // bits; 32 bits would overflow from 4295 ms on.
    nw_time_make(&playback, 0, static_cast<uint64_t>(kPlaybackPeriodMs) * 1000000);
    m_playbackTimer->Reset(NWTimer::kPeriodic, nullptr, &playback, false);
    m_playbackTicking = true;
}

void NetConnMgr::OnStopping()
{
    m_playbackTimer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
    // The flag falls together with the timer, otherwise WantPlaybackTicks would take the stopped
    // timer for a ticking one.
    m_playbackTicking = false;
}

void NetConnMgr::OnReleasing() { NWTimer::Release(&m_playbackTimer); }

void NetConnMgr::_PlaybackTimerCB(NWTask*, NWIOContext* record)
{
    // The manager's timers carry the shared part's pointer.
    auto* self = static_cast<NetConnMgr*>(static_cast<NW::NWConnMgrBase*>(record->m_context));
    record->Free();
    self->OnPlaybackTick();
}

void NetConnMgr::OnPlaybackTick()
{
    NWMutexLock lock(NWConnMgrBase::m_lock);
    // A tick that arrives once the manager no longer runs is neither counted nor passed on.
    if (!IsRunning()) return;
    ++m_playbackTicks;
    bool waited = false;
    ForEachIn<NetConn>(m_live, [&waited](NetConn* c) {
        if (c->GetWaitingStreams() == 0) return;
        PostTo(c, NetConn::kEvPlaybackTick);
        waited = true;
    });
    // Nobody waits for the tick: the timer rests until a stream asks for it (WantPlaybackTicks,
    // under this lock, after its count has risen).
    if (!waited && m_playbackTicking) {
        m_playbackTimer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
        m_playbackTicking = false;
    }
}

uint32_t NetConnMgr::GetPlaybackTicks()
{
    NWMutexLock lock(NWConnMgrBase::m_lock);
    return m_playbackTicks;
}

void NetConnMgr::SetActiveCheckInterval(uint32_t seconds) { Set(NWConnMgrBase::m_lock, m_activeCheckInterval, seconds); }

void NetConnMgr::SetMediaFolderResolver(MediaFolderResolver resolver) { Set(NWConnMgrBase::m_lock, m_resolver, resolver); }

void NetConnMgr::SetConnectAdmission(ConnectAdmission admission) { Set(NWConnMgrBase::m_lock, m_admission, admission); }

ConnectAdmission NetConnMgr::GetConnectAdmission()
{
    NWMutexLock lock(NWConnMgrBase::m_lock);
    return m_admission;
}

void NetConnMgr::SetConnectionLimit(uint32_t limit) { Set(NWConnMgrBase::m_lock, m_limit, limit); }

uint32_t NetConnMgr::GetConnectionLimit()
{
    NWMutexLock lock(NWConnMgrBase::m_lock);
    return m_limit;
}

MediaFolderResolver NetConnMgr::GetMediaFolderResolver()
{
    NWMutexLock lock(NWConnMgrBase::m_lock);
    return m_resolver;
}

// Takes no lock itself: ForClient and PostToClient hold it across both the lookup and the use of
// the result.
NetConn* NetConnMgr::FindClient(const char* clientId)
{
    if (clientId == nullptr || clientId[0] == '\0') return nullptr;
    return m_clients.Lookup(clientId);
}

int NetConnMgr::ForClient(const char* clientId, ClientRoutine routine, void* context)
{
    NWMutexLock lock(NWConnMgrBase::m_lock);
    NetConn* connection = FindClient(clientId);
    if (connection == nullptr) return 23;
    // The routine runs with the manager's lock held, so a slow one delays the other users of that
    // lock.
    routine(connection->StatsRecord(), context);
    return 0;
}

int NetConnMgr::PostToClient(const char* clientId, uint32_t eventWord, void* pointer, uint32_t value, uint8_t flag,
                             NWEventCallback callback)
{
    NWMutexLock lock(NWConnMgrBase::m_lock);
    NetConn* connection = FindClient(clientId);
    if (connection == nullptr) return 23;
    connection->PostEvent(eventWord, pointer, value, flag, callback);
    return 0;
}

// Unpacks arguments that were passed as pointers: a and c keep their low 32 bits and d its low 8,
// so a d of 0x101 arrives as flag 1.
int NetConnMgr::PostToClient(const char* clientId, void* a, void* b, void* c, void* d, void* e)
{
    return PostToClient(clientId, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)), b,
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c)),
                        static_cast<uint8_t>(reinterpret_cast<uintptr_t>(d)), reinterpret_cast<NWEventCallback>(e));
}

} // namespace RTMP
