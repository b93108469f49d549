/*
 * Runs the token service from start to stop. Start builds the runtime, the HTTP server with its
 * token filter, the sync server and a stopped expiry timer; ApplyLimits then sets the limits,
 * opens both listeners and posts the event that arms the timer. From then on the timer's ticks
 * remove expired tokens from the table. Shutdown serves both a failed Start and the destructor.
 * The filter holds a reference to m_lock, so token requests, ApplyLimits and event handling
 * exclude one another.
 */
#include "MediaAccessServer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSemaphore.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

#include "HTTPServer.h"
#include "QRZASPrefs.h"
#include "TokenTable.h"

using namespace NW;

namespace {

uint32_t TimeLimit(uint32_t seconds) { return seconds == 0 ? MediaAccessServer::kNoLimit : seconds; }

} // namespace

MediaAccessServer::MediaAccessServer() = default;

MediaAccessServer::~MediaAccessServer() { Shutdown(); }

// The semaphore is polled every 10 ms without blocking. On either return the unique_ptr destroys
// the server, which runs Shutdown.
int MediaAccessServer::RunService(NWSemaphore& stop)
{
    auto server = std::make_unique<MediaAccessServer>();
    int result = server->Start();
    if (result != 0) {
        nw_log_fatal(__FILE__, __LINE__, "MediaAccessServer::RunService", "Start failed with code %d", result);
        return result;
    }
    // The result is not used: a listener failure is logged inside, and the wait begins all the
    // same.
    server->ApplyLimits();
    while (stop.Wait(0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}

int MediaAccessServer::Start()
{
    const QRZASPrefRecord& prefs = QRZASPrefs::Get().Record();
    // A configured 0 would start no worker, and the service could not run.
    uint32_t workers = std::max<uint32_t>(1, prefs.runNumOfThreads);
    int result = m_runtime.Start(NWRuntime::kAll, 1, workers);
    if (result != 0) return result;
    try {
        m_http = std::make_unique<HTTP::HTTPServer>();
    } catch (const std::exception&) {
        Shutdown();
        return 1;
    }
    result = m_http->Init(m_runtime.GetTaskMgrB(), m_runtime.GetTaskMgrA(), m_runtime.GetTimerMgr(),
                          m_runtime.GetIOManager(), m_runtime.GetRateScheduler(), prefs.httpEnableIPv6 != 0);
    // Comes before the timer's start below, which is given this object's GetTask().
    if (result == 0) result = Attach(m_runtime.GetTaskMgrB());
    if (result == 0) {
        m_filter.SetServiceToken(prefs.httpServerToken);
        result = m_http->AddFilter(&m_filter);
    }
    if (result == 0) {
        // The IRD server for core servers shares the runtime; it listens from ApplyLimits on.
        QRZASPrefs::Get().ApplyIrdKeys();
        m_sync = std::make_unique<TokenSyncServer>();
        result = m_sync->Start(m_runtime.GetTaskMgrB(), m_runtime.GetTaskMgrA(), m_runtime.GetTimerMgr(),
                               m_runtime.GetIOManager(), m_runtime.GetRateScheduler(), prefs.mediaAccessServerToken,
                               prefs.enableIPv6 != 0);
        // The filter learns of the sync server only once that has started; otherwise it keeps its
        // null pointer and Handle skips the broadcast.
        if (result == 0) m_filter.SetTokenSync(m_sync.get());
        else m_sync.reset();
    }
    if (result == 0) {
        m_expiryTimer = new NWTimer;
        // Created stopped; the period is set only when the event from ApplyLimits is handled.
        result = m_expiryTimer->Start(m_runtime.GetTimerMgr(), NWTimer::kStopped, nullptr, nullptr, GetTask(),
                                      OnExpiryTimer, this);
    }
    // Each step above runs only while result is 0, so the first failure skips the rest and its
    // code is what the caller gets. Shutdown must therefore cope with members that were never
    // created.
    if (result != 0) Shutdown();
    return result;
}

int MediaAccessServer::ApplyLimits()
{
    NWMutexLock hold(m_lock);
    // There is no HTTP server before a successful Start or after Shutdown.
    if (!m_http) return 25;
    const QRZASPrefRecord& prefs = QRZASPrefs::Get().Record();
    m_http->SetSpeedLimit(0, kSpeedLimit, kSpeedLimit);
    m_http->SetSpeedLimit(1, kSpeedLimit, kSpeedLimit);
    m_http->SetIdleLimit(TimeLimit(prefs.httpTimeout));
    m_http->SetAgeLimit(TimeLimit(prefs.realHttpTimeout));
    if (m_sync) {
        m_sync->SetIdleLimit(TimeLimit(prefs.mediaAccessTimeout));
        m_sync->SetAgeLimit(TimeLimit(prefs.realMediaAccessTimeout));
        // This overload takes a port and an address and opens the listener. Its failure is only
        // logged and does not change the returned code, which is that of the HTTP listener.
        int listened = m_sync->Start(prefs.mediaAccessServerPort[0], prefs.mediaAccessServerIP);
        if (listened != 0)
            nw_log_error(__FILE__, __LINE__, "MediaAccessServer::ApplyLimits",
                         "IRD listener on port %u failed with code %d", prefs.mediaAccessServerPort[0], listened);
    }
    int result = m_http->Start(prefs.httpServerIP, prefs.httpServerPort[0]);
    // The service goes on without the listener, as with a port that cannot be bound on Windows.
    if (result != 0)
        nw_log_error(__FILE__, __LINE__, "MediaAccessServer::ApplyLimits", "HTTP listener on port %u failed with code %d",
                     prefs.httpServerPort[0], result);
    // Posted even when a listener failed, so expiry passes run regardless. The event kind sits
    // above the low 16 bits, and _EventProc shifts it back down: kEvNone, 2, would travel as
    // 131072.
    PostEvent(kEvArmExpiry << 16, nullptr, 0, 0, nullptr);
    return result;
}

bool MediaAccessServer::_EventProc(NWEvent* event)
{
    NWMutexLock hold(m_lock);
    try {
        switch (event->type >> 16) {
        case kEvArmExpiry: {
            // Checked under m_lock, which Shutdown also holds while releasing the timer, so arming
            // and release cannot overlap.
            if (m_expiryTimer == nullptr) break;
            uint64_t period = 0;
            // Whole seconds: 10000 ms gives 10, and a constant below 1000 would give a period of
            // 0.
            nw_time_make(&period, kExpiryPeriodMs / 1000, 0);
            m_expiryTimer->Reset(NWTimer::kPeriodic, nullptr, &period, true);
            break;
        }
        case kEvNone: break;
        default: nw_event_invoke(event); break;
        }
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "MediaAccessServer::_EventProc", "Unexpected error occured!");
    }
    return true;
}

// Works only on the global token table and not on the server object registered with the timer.
void MediaAccessServer::OnExpiryTimer(NWTask*, NWIOContext* record)
{
    record->Free();
    uint32_t removed = TokenTable::Get().ExpireTokens();
    if (removed > 0)
        nw_log_info(__FILE__, __LINE__, "MediaAccessServer::OnExpiryTimer", "%u tokens expired, %u left", removed,
                    TokenTable::Get().GetCount());
}

// The order matters. The timer goes first, then the filter loses its sync pointer before that
// server is stopped and destroyed. The runtime stops last, because both servers were given its
// task managers and I/O manager. After a failed Start the destructor calls this a second time, so
// each step has to bear repeating.
void MediaAccessServer::Shutdown()
{
    {
        NWMutexLock hold(m_lock);
        NWTimer::Release(&m_expiryTimer);
    }
    // Outside the block above because SetTokenSync takes m_lock itself.
    m_filter.SetTokenSync(nullptr);
    if (m_sync) m_sync->Stop();
    if (m_http) m_http->Stop();
    Detach();
    m_http.reset();
    m_sync.reset();
    m_runtime.Stop();
}
