#pragma once
// The listener of every server: a listening socket with one accept in flight, each accepted
// connection handed to a user callback, accepts spaced by a fixed interval (without one, the
// connections already waiting are taken at once after each completion). All its work runs on
// its own task; only the bind address, which other threads set, has a lock.

#include <atomic>
#include <cstdint>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWSockAddr.h"
#include "NWMP/NWSysEvent.h"

namespace NW {

class NWIOManager;
class NWSocket;
class NWTaskMgr;
class NWTimer;
class NWTimerMgr;
class NWSockAcceptContext;

class NWAcceptor : public NWEventFactory {
public:
    // Non-zero to go on accepting. The socket is the acceptor's: a callback that keeps the
    // connection takes its own reference with NWSocket::AddRef.
    using Callback = int (*)(NWSocket* socket, void* userData);

    // Events the acceptor handles; the upper 16 bits select the action.
    static constexpr uint32_t kEventStart = 0x10000;
    static constexpr uint32_t kEventStop = 0x20000;
    static constexpr uint32_t kEventPause = 0x30000;  // value non-zero pauses, 0 resumes

    NWAcceptor();

    // Does not listen yet: SetBindAddress does. An NW code.
    int Start(NWTaskMgr* taskManager, NWIOManager* ioManager, NWTimerMgr* timerManager, Callback callback,
              void* userData, bool ipv6, uint32_t intervalMs);
    // An empty or null text, or 0.0.0.0, means every address of the family. 34 when the text is not an
    // address of the family (nothing is posted); otherwise posts the start event and returns 0.
    int SetBindAddress(const char* text, uint16_t port);
    // The outcome of the last start event: 0 listening, the bind or listen code when it failed,
    // -1 before any start event has run.
    int GetListenResult();
    // Watchdog expiries handled so far (the tests read it).
    uint32_t GetWatchdogTicks() const { return m_watchdogTicks.load(std::memory_order_relaxed); }
    // Waits up to the time for that outcome; 2 when none came in time.
    int WaitListenResult(uint32_t limitMs);
    // Stops, waits until the task has closed, deletes the acceptor and clears the pointer.
    static void Destroy(NWAcceptor** acceptor);

protected:
    bool _EventProc(NWEvent* event) override;

private:
    enum State : uint32_t { kIdle = 1, kAccepting = 2 };
    enum Level : uint32_t { kLevelStop = 0, kLevelPaused = 1, kLevelRun = 3 };

    ~NWAcceptor() override;

    static void _ShutdownCallback(NWTask* task, NWIOContext* record);
    static void _AcceptComplete(NWTask* task, NWIOContext* record);
    static void _IntervalExpired(NWTask* task, NWIOContext* record);
    static void _WatchdogExpired(NWTask* task, NWIOContext* record);

    // True when the acceptor may go on; otherwise winds down towards the level.
    bool CheckLevel();
    void StartListening();
    static constexpr uint32_t kAcceptsPerTurn = 64;
    void QueueAccept(uint32_t delayMs);
    void OnAccept(NWSockAcceptContext* record);
    // Hands an accepted socket to the callback and drops the acceptor's reference; false (and
    // idle) when the callback answered 0.
    bool Hand(NWSocket* socket);
    // Without an interval: hands over the connections that already wait, up to a turn's worth.
    void TakeWaiting();
    void Close();
    void ReleaseParts();
    // After every event and expiry: arms the watchdog while it could act, stops it otherwise.
    void KeepWatch();

    NWMutex m_addressLock;
    NWSocket* m_socket = nullptr;
    NWTimer* m_interval = nullptr;
    NWTimer* m_watchdog = nullptr;
    Callback m_callback = nullptr;
    void* m_userData = nullptr;
    uint32_t m_inFlight = 0;
    uint32_t m_intervalMs = 50;
    uint32_t m_paused = 0;
    bool m_intervalArmed = false;
    bool m_watchdogArmed = false;
    std::atomic<uint32_t> m_watchdogTicks{0};
    uint32_t m_state = kIdle;
    uint32_t m_level = kLevelRun;
    bool m_ipv6 = false;
    bool m_started = false;  // written by Start only
    bool m_closed = false;   // the task's
    char m_addressText[260] = {};
    NWSockAddr m_address{};
    uint16_t m_port = 0;
    int m_listenResult = -1;
    NWSysEvent m_shutdownDone;
};

}  // namespace NW
