#pragma once
// The embedded HTTP server of a server process: a listener and a connection manager on runtime
// components adopted from the process's main runtime, so that HTTP sends share its outbound
// limits, and the list of filters that answer the requests.
#include <cstdint>

#include "NWMP/NWRuntime.h"

#include "IHTTPHandler.h"

namespace NW {
class NWAcceptor;
class NWSocket;
} // namespace NW

namespace HTTP {

class HTTPConnMgr;
class HTTPFilter;

class HTTPServer : public NW::NWRuntime, public IHTTPHandler {
public:
    // How long Start waits for the listener's bind and listen outcome.
    static constexpr uint32_t kListenWaitMs = 5000;

    HTTPServer();
    virtual ~HTTPServer();

    // Adopts the components and creates the acceptor and the connection manager; 0, or the
    // failing step's code with what was made undone.
    int Init(NW::NWTaskMgr* taskMgrB, NW::NWTaskMgr* taskMgrA, NW::NWTimerMgr* timerMgr, NW::NWIOManager* ioManager,
             NW::NWRateScheduler* rateScheduler, bool ipv6);
    // Listens on the port of the address (null, empty or 0.0.0.0: every local address); 34
    // without an acceptor or for a text that is no address, else 0 or the bind or listen code.
    int Start(const char* address, uint16_t port);
    void Stop();
    // 25 without a connection manager or filter; a filter whose name is there already is left out.
    int AddFilter(HTTPFilter* filter);
    // The acceptor's callback; always goes on accepting.
    virtual int OnAccept(NW::NWSocket* socket);

    // Rates of one direction (0 inbound, 1 outbound) in the rate scheduler's units; nothing
    // without a scheduler.
    void SetSpeedLimit(int direction, uint64_t total, uint64_t perConnection);
    void SetIdleLimit(uint32_t seconds);
    void SetAgeLimit(uint32_t seconds);
    void SetHeadLimit(uint32_t seconds);
    void SetHeadsPendingLimit(uint32_t connections);
    void SetCheckPeriod(uint32_t milliseconds);
    HTTPConnMgr* GetConnMgr() const { return m_connMgr; }

    int OnConnectionCount(uint32_t) override { return 0; }
    int OnNotify(uint32_t, uint32_t) override { return 0; }

private:
    static int _OnAccept(NW::NWSocket* socket, void* server);

    NW::NWAcceptor* m_acceptor = nullptr;
    HTTPConnMgr* m_connMgr = nullptr;
};

} // namespace HTTP
