#pragma once
// Creates and counts the HTTP connections, keeps the live and closing lists and the filter list,
// closes connections that are idle or too old or whose head or body is late, bounds the
// connections still sending their head, and shuts every connection down in order.
#include <cstdint>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWSysEvent.h"

#include "HTTPConn.h"
#include "HTTPFilter.h"

namespace NW {
class NWTaskMgr;
class NWTimer;
class NWTimerMgr;
} // namespace NW

namespace HTTP {

class IHTTPHandler;

class HTTPConnMgr : public NW::NWEventFactory {
public:
    enum Event : uint32_t { kEvStart = 1, kEvStop = 2, kEvConnectionEnded = 3 };
    static constexpr uint32_t kIdleLimit = 60;
    static constexpr uint32_t kAgeLimit = 3600;
    // Counted from the connection's start: a client that trickles its bytes is not idle.
    static constexpr uint32_t kHeadLimit = 10;
    static constexpr uint32_t kBodyLimit = 60;
    static constexpr uint32_t kCheckPeriodMs = 1000;

    HTTPConnMgr();
    ~HTTPConnMgr() override;

    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers, IHTTPHandler* observer);
    // Closes every connection and returns once all are deleted and the manager has detached.
    static void Destroy(HTTPConnMgr** holder);

    HTTPConn* CreateConnection();
    // Deletes a connection that never started.
    void DeleteConnection(HTTPConn* connection);
    // At the bound of connections without a head, the oldest of them is closed for the new one.
    void AddActive(HTTPConn* connection);
    void OnHeadDone(HTTPConn* connection);
    void RemoveActive(HTTPConn* connection);
    // Deletes the connection.
    void OnConnectionEnded(HTTPConn* connection);

    // Appends the filter unless one of the same name (ignoring case) is there; the manager does
    // not own the filters.
    void AddFilter(HTTPFilter* filter);
    HTTPFilter* FindFilter(const char* path);

    // Seconds; 0 means no limit.
    void SetIdleLimit(uint32_t seconds);
    void SetAgeLimit(uint32_t seconds);
    void SetHeadLimit(uint32_t seconds);
    void SetBodyLimit(uint32_t seconds);
    // Connections whose head has not come; by default a quarter of the descriptor limit, so
    // that the process's other listeners always find descriptors.
    void SetHeadsPendingLimit(uint32_t connections);
    // The period of the checks (1 s); tests shorten it.
    void SetCheckPeriod(uint32_t milliseconds);
    uint32_t GetConnectionCount();
    uint32_t GetHeadsPending();

protected:
    bool _EventProc(NW::NWEvent* event) override;

private:
    int Step();
    void OnCheckTick();
    void Store(uint32_t& setting, uint32_t value);
    void DropHeadCount(HTTPConn* connection);
    static void _ShutdownCB(NW::NWTask* task, NW::NWIOContext* record);
    static void _CheckTimerCB(NW::NWTask* task, NW::NWIOContext* record);

    NW::NWMutex m_lock;
    NW::TNodeList<HTTPConn> m_live;
    NW::TNodeList<HTTPConn> m_closing;
    uint32_t m_connectionCount = 0;
    NW::TNodeList<HTTPFilter> m_filters;
    uint32_t m_idleLimit = kIdleLimit;
    uint32_t m_ageLimit = kAgeLimit;
    uint32_t m_headLimit = kHeadLimit;
    uint32_t m_bodyLimit = kBodyLimit;
    uint32_t m_headsPending = 0;
    uint32_t m_headsPendingLimit = 0;
    uint32_t m_checkPeriodMs = kCheckPeriodMs;
    NW::NWTimer* m_checkTimer = nullptr;
    bool m_timerRunning = false;
    IHTTPHandler* m_observer = nullptr;
    int32_t m_state = 1;
    int32_t m_target = 9;
    NW::NWSysEvent m_shutdown;
};

} // namespace HTTP
