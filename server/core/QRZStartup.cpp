/*
 * Brings the core server up in a fixed order: log sink, preferences, server Init, settings,
 * LiveSync, and at last Run, which blocks. Init has to precede the settings, because it creates
 * the HTTP parts and the access checker that several setters pass their values to. Each failure is
 * logged, the server is deleted and the code goes back to the caller.
 */
#include "QRZStartup.h"

#include <algorithm>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWLogger.h"

#include "AdminAccess.h"
#include "KeptHistory.h"
#include "LiveSync.h"
#include "QRZPrefs.h"
#include "QRZServer.h"

using namespace NW;

namespace {

// 268435456 seconds, about eight and a half years: a finite time that the timeout setters can take
// like any other.
constexpr uint32_t kNoLimit = 0x10000000; // seconds, for a configured time of 0

uint32_t TimeLimit(uint32_t seconds) { return seconds == 0 ? kNoLimit : seconds; }

void LogFatal(const char* step, int code)
{
    nw_log_fatal(__FILE__, __LINE__, "QRZStartup", "%s failed with code %d", step, code);
}

RTMP::LiveSyncSettings LiveSyncSettingsOf(const QRZPrefRecord& prefs)
{
    RTMP::LiveSyncSettings settings;
    settings.sourceServiceAddress = prefs.sourceServerServiceIP;
    // Only the first port of each configured list is used.
    settings.sourceServicePort = prefs.sourceServerServicePort[0];
    settings.sourceSyncAddress = prefs.sourceServerSyncIP;
    settings.sourceSyncPort = prefs.sourceServerSyncPort[0];
    settings.sourceSyncToken = prefs.sourceServerSyncToken;
    settings.localSyncAddress = prefs.localServerSyncIP;
    settings.localSyncPort = prefs.localServerSyncPort[0];
    settings.localSyncToken = prefs.localServerSyncToken;
    return settings;
}

} // namespace

int QRZStartup(pid_t parent)
{
    // Warnings too: start-up problems and the parts this build does not run are reported there.
    NWLog::AddFileSink("QRZCore.log", NW_LOG_WARNING);

    QRZServer* server = new QRZServer;
    // The first Get() reads the configuration file; the log sink is already in place for errors
    // found there. The reference stays valid because the instance is never deleted.
    const QRZPrefRecord& prefs = QRZPrefs::Get().Record();
    QRZPrefs::Get().ApplyIrdKeys();
    // A configured 0 would give the RTMP tasks no worker, and the server could not run.
    uint32_t workers = std::max<uint32_t>(1, prefs.runNumberOfThreads);
    // A negative setting is passed on as 0 instead of wrapping to a huge unsigned count.
    uint32_t maxConnections = prefs.maximumConnections > 0 ? static_cast<uint32_t>(prefs.maximumConnections) : 0;
    int result = server->Init(parent, workers, maxConnections, prefs.rtmpAcceptInterval, false);
    if (result != 0) {
        LogFatal(result == 34 ? "Watching the parent process" : "RTMP server Init", result);
        delete server;
        return result;
    }

    if (prefs.enableSpeedLimit) {
        // Direction 0 is inbound and 1 outbound.
        server->SetSpeedLimit(0, prefs.speedLimitInBoundTotal, prefs.speedLimitInBoundPerConnection);
        server->SetSpeedLimit(1, prefs.speedLimitOutBoundTotal, prefs.speedLimitOutBoundPerConnection);
    }
    server->SetMediaFolderResolver(QRZPrefs::FindMediaFile);
    // Without the file streamer that Init creates, this call would do nothing.
    server->SetFolderEnumerator(QRZPrefs::GetMediaFolder);
    server->SetHttpPort(prefs.convServerPort);
    server->GetHttpServer()->SetHeadLimit(prefs.httpHeadTimeout);
    server->SetActiveCheckInterval(TimeLimit(static_cast<uint32_t>(prefs.activeCheckInterval)));
    server->SetRtmpTimeout(TimeLimit(prefs.rtmpTimeout));
    server->SetRealRtmpTimeout(TimeLimit(prefs.realRtmpTimeout));
    // MiB to bytes. The value is widened before the shift: 4096 MiB is 4294967296 bytes, which no
    // longer fits 32 bits.
    RTMP::KeptHistory::SetTotal(uint64_t(prefs.maxKeptHistoryMB) << 20);

    uint32_t roles = (prefs.enableEdgeServer ? uint32_t(RTMP::kLiveSyncEdge) : 0u) |
                     (prefs.enableSourceServer ? uint32_t(RTMP::kLiveSyncSource) : 0u);
    // Has to come before Run, whose Start calls LiveSyncStart. With both roles disabled the mask
    // is 0.
    result = RTMP::LiveSyncConfigure(roles, 1, false, LiveSyncSettingsOf(prefs));
    if (result != 0) {
        LogFatal("LiveSync configuration", result);
        delete server;
        return result;
    }

    // The one admin token: it guards the AdminSvr module and /admin; while empty, only loopback
    // peers get in.
    server->SetAdminToken(prefs.mediaAccessServerToken);
    server->ConfigureMediaAccess(prefs.enableMediaAccess != 0, prefs.mediaAccessServerIP,
                                 prefs.mediaAccessServerPort[0], prefs.mediaAccessServerToken);

    // When the parent ends, Run leaves through _exit, so the lines below run only after a failed
    // start.
    result = server->Run(nullptr, prefs.rtmpServicePort[0]);
    LogFatal("Listening for RTMP or HTTP", result);
    // Some listeners may already be running; the destructor stops the checker, then HTTP, then
    // RTMP.
    delete server;
    return result;
}
