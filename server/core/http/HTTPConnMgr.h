#pragma once
// Creates and counts the HTTP connections and keeps the filter list; adds the body limit to the
// shared idle, age and head checks, and bounds the connections still sending their head.
#include <cstdint>

#include "NWMP/NWNodeList.h"

#include "ConnMgrBase.h"
#include "HTTPConn.h"
#include "HTTPFilter.h"

namespace NW {
class NWTaskMgr;
class NWTimerMgr;
} // namespace NW

namespace HTTP {

class IHTTPHandler;

class HTTPConnMgr : public ServerConn::ConnMgrBase {
public:
    static constexpr uint32_t kIdleLimit = 60;
    static constexpr uint32_t kAgeLimit = 3600;
    // Counted from the connection's start: a client that trickles its bytes is not idle.
    static constexpr uint32_t kHeadLimit = 10;
    static constexpr uint32_t kBodyLimit = 60;
    static constexpr uint32_t kCheckPeriodMs = 1000;

    HTTPConnMgr();

    // Runs the manager once it has attached.
    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers, IHTTPHandler* observer);
    // Closes every connection and returns once all are deleted and the manager has detached.
    static void Destroy(HTTPConnMgr** holder) { ConnMgrBase::Destroy(holder); }

    HTTPConn* CreateConnection();

    // Appends the filter unless one of the same name (ignoring case) is there; the manager does
    // not own the filters.
    void AddFilter(HTTPFilter* filter);
    HTTPFilter* FindFilter(const char* path);

    // Seconds; 0 means no limit.
    void SetBodyLimit(uint32_t seconds);
    // Connections whose head has not come; by default a quarter of the descriptor limit, so
    // that the process's other listeners always find descriptors.
    void SetHeadsPendingLimit(uint32_t connections);
    uint32_t GetHeadsPending();

protected:
    void Notify(uint32_t liveCount) override;
    // At the bound of connections without a head, the oldest of them is closed for the new one.
    void OnJoining(ServerConn::Connection* connection) override;
    void OnJoined(ServerConn::Connection*) override { ++m_headsPending; }
    void OnHeadEnded(ServerConn::Connection*) override { --m_headsPending; }
    void CheckOwn(uint32_t now, ServerConn::Connection* connection) override;

private:
    NW::TNodeList<HTTPFilter> m_filters;
    uint32_t m_bodyLimit = kBodyLimit;
    uint32_t m_headsPending = 0;
    uint32_t m_headsPendingLimit = 0;
    IHTTPHandler* m_observer = nullptr;
};

} // namespace HTTP
