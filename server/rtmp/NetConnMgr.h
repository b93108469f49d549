#pragma once
// Creates every accepted RTMP connection, keeps the lists of live and closing connections with
// their client ids and statistics records, runs the idle, ping and lifetime checks and the
// playback tick, reports the number of live connections, and shuts all connections down in order.
#include <cstdint>
#include <string>

#include "NWMP/NWConnStatsMgr.h"
#include "NWMP/NWEventFactory.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWStrHashMap.h"
#include "NWMP/NWSysEvent.h"

namespace NW {
class NWTaskMgr;
class NWTimer;
class NWTimerMgr;
} // namespace NW

namespace RTMP {

class IEventHandler;
class NetConn;

// Maps a stream name to a file below the media folders: 1 with the path, else 0.
using MediaFolderResolver = int (*)(const char* name, std::string& path);
class RtmpUrl;
// Decides whether a "connect" is admitted (media-access tokens); installed by the server program.
using ConnectAdmission = bool (*)(const RtmpUrl& connect);

class NetConnMgr : public NW::NWEventFactory, public NW::NWConnStatsMgr {
public:
    enum Event : uint32_t { kEvStart = 1, kEvStop = 2, kEvConnectionEnded = 3 };
    static constexpr uint32_t kCheckPeriodMs = 10000;
    static constexpr uint32_t kPlaybackPeriodMs = 500;

    NetConnMgr();
    ~NetConnMgr() override;

    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers, IEventHandler* observer, uint32_t maxConnections);
    void Start();
    // Closes every connection and returns once all are deleted and the manager has detached.
    void Stop();
    static void Destroy(NetConnMgr** holder);

    NetConn* CreateConnection();
    void AddActive(NetConn* connection);
    void RemoveActive(NetConn* connection);
    // Deletes the connection.
    void OnConnectionEnded(NetConn* connection);
    // Deletes a connection that never started.
    void DeleteConnection(NetConn* connection);

    void SetActiveCheckInterval(uint32_t seconds);
    void SetRtmpTimeout(uint32_t seconds);
    void SetRealRtmpTimeout(uint32_t seconds);
    void SetMediaFolderResolver(MediaFolderResolver resolver);
    void SetConnectAdmission(ConnectAdmission admission);
    ConnectAdmission GetConnectAdmission();
    void SetConnectionLimit(uint32_t limit);
    uint32_t GetConnectionLimit();
    MediaFolderResolver GetMediaFolderResolver();
    // The period of the idle, ping and lifetime checks (10 s); tests shorten it before Start.
    void SetCheckPeriod(uint32_t milliseconds) { m_checkPeriodMs = milliseconds; }

    // Connections made and not yet deleted (the limit compares the statistics records, one per
    // live connection).
    uint32_t GetConnectionCount();

    // Addressed by the 8-character client id; 23 when no live connection has it. ForClient
    // calls the routine with the connection's statistics record; PostToClient posts an event
    // (word, pointer, value, flag, callback) to the connection.
    int ForClient(const char* clientId, ClientRoutine routine, void* context) override;
    int PostToClient(const char* clientId, uint32_t eventWord, void* pointer, uint32_t value, uint8_t flag,
                     NW::NWEventCallback callback) override;
    int PostToClient(const char* clientId, void* a, void* b, void* c, void* d, void* e) override;

protected:
    bool _EventProc(NW::NWEvent* event) override;

private:
    int Step();
    NetConn* FindClient(const char* clientId);
    void Notify();
    void OnCheckTick();
    void OnPlaybackTick();
    static void _ShutdownCB(NW::NWTask* task, NW::NWIOContext* record);
    static void _CheckTimerCB(NW::NWTask* task, NW::NWIOContext* record);
    static void _PlaybackTimerCB(NW::NWTask* task, NW::NWIOContext* record);

    NW::NWMutex m_lock;
    NW::TNodeList<NetConn> m_live;
    NW::TNodeList<NetConn> m_closing;
    uint32_t m_connectionCount = 0;
    NW::NWSysEvent m_shutdown;
    uint32_t m_activeCheckInterval = 60;
    uint32_t m_rtmpTimeout = 60;
    uint32_t m_realRtmpTimeout = 3600;
    uint32_t m_limit = 0;
    MediaFolderResolver m_resolver = nullptr;
    ConnectAdmission m_admission = nullptr;
    IEventHandler* m_observer = nullptr;
    int32_t m_state = 1;
    int32_t m_target = 9;
    NW::NWTimer* m_checkTimer = nullptr;
    NW::NWTimer* m_playbackTimer = nullptr;
    bool m_timersRunning = false;
    uint32_t m_checkPeriodMs = kCheckPeriodMs;
    NW::NWStrHashMap<NetConn*> m_clients;
};

} // namespace RTMP
