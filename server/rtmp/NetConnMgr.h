#pragma once
// Creates every accepted RTMP connection and gives the live ones client ids and statistics
// records; adds the ping check and the playback tick to the shared checks, and reports the number
// of live connections.
#include <cstdint>
#include <string>

#include "NWMP/NWConnStatsMgr.h"
#include "NWMP/NWStrHashMap.h"

#include "NWMP/NWConnMgrBase.h"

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

class NetConnMgr : public NW::NWConnMgrBase, public NW::NWConnStatsMgr {
public:
    static constexpr uint32_t kCheckPeriodMs = 10000;
    static constexpr uint32_t kPlaybackPeriodMs = 500;
    // A client that has not completed its handshake by then is closed.
    static constexpr uint32_t kHeadLimit = 10;

    NetConnMgr();
    ~NetConnMgr() override;

    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers, IEventHandler* observer, uint32_t maxConnections);
    static void Destroy(NetConnMgr** holder) { NWConnMgrBase::Destroy(holder); }

    NetConn* CreateConnection();

    // RtmpTimeout is the idle limit, RealRtmpTimeout the age limit.
    void SetActiveCheckInterval(uint32_t seconds);
    void SetRtmpTimeout(uint32_t seconds) { SetIdleLimit(seconds); }
    void SetRealRtmpTimeout(uint32_t seconds) { SetAgeLimit(seconds); }
    void SetMediaFolderResolver(MediaFolderResolver resolver);
    void SetConnectAdmission(ConnectAdmission admission);
    ConnectAdmission GetConnectAdmission();
    void SetConnectionLimit(uint32_t limit);
    uint32_t GetConnectionLimit();
    MediaFolderResolver GetMediaFolderResolver();
    // A connection's first stream that waits for the playback tick starts the tick's timer, which
    // runs while a live connection has such a stream.
    void WantPlaybackTicks();
    // Playback ticks run so far (the tests read it).
    uint32_t GetPlaybackTicks();

    // Addressed by the 8-character client id; 23 when no live connection has it. ForClient
    // calls the routine with the connection's statistics record; PostToClient posts an event
    // (word, pointer, value, flag, callback) to the connection.
    int ForClient(const char* clientId, ClientRoutine routine, void* context) override;
    int PostToClient(const char* clientId, uint32_t eventWord, void* pointer, uint32_t value, uint8_t flag,
                     NW::NWEventCallback callback) override;
    int PostToClient(const char* clientId, void* a, void* b, void* c, void* d, void* e) override;

protected:
    void Notify(uint32_t liveCount) override;
    void OnJoined(NW::NWConnection* connection) override;
    void OnLeft(NW::NWConnection* connection) override;
    void OnEnded(NW::NWConnection*) override { Notify(m_live.GetCount()); }
    void CheckOwn(uint32_t now, NW::NWConnection* connection) override;
    void OnStopping() override;
    void OnReleasing() override;

private:
    NetConn* FindClient(const char* clientId);
    void OnPlaybackTick();
    static void _PlaybackTimerCB(NW::NWTask* task, NW::NWIOContext* record);

    uint32_t m_activeCheckInterval = 60;
    uint32_t m_limit = 0;
    MediaFolderResolver m_resolver = nullptr;
    ConnectAdmission m_admission = nullptr;
    IEventHandler* m_observer = nullptr;
    NW::NWTimer* m_playbackTimer = nullptr;
    bool m_playbackTicking = false;
    uint32_t m_playbackTicks = 0;
    NW::NWStrHashMap<NetConn*> m_clients;
};

} // namespace RTMP
