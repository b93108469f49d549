#pragma once
// An IRD server: a runtime of its own, a listener on every local address, and the manager of the
// accepted connections. Its own responder part is the default handler of its connections.
#include <cstdint>

#include "NWMP/NWRuntime.h"

#include "IRDResponder.h"

namespace NW {
class NWAcceptor;
class NWIOManager;
class NWRateScheduler;
class NWSocket;
class NWTaskMgr;
class NWTimerMgr;
} // namespace NW

namespace IRD {

class IRDConn;
class IRDConnMgr;
class IRDMCmd;

class IRDServer : public NW::NWRuntime, public IRDResponder {
public:
    // How long Start waits for the listener's bind and listen outcome.
    static constexpr uint32_t kListenWaitMs = 5000;

    IRDServer() = default;
    virtual ~IRDServer();
    IRDServer(const IRDServer&) = delete;
    IRDServer& operator=(const IRDServer&) = delete;

    // The runtime (one worker in task manager A, the workers in B), the acceptor and the
    // connection manager observed by the handler (this server when null); 0 or the failing step's
    // code with the earlier steps undone.
    int Init(uint32_t workers, bool ipv6, IRDResponder* handler);
    // The same on a runtime that another server owns (note the order: B before A).
    int InitShared(NW::NWTaskMgr* taskMgrB, NW::NWTaskMgr* taskMgrA, NW::NWTimerMgr* timerMgr,
                   NW::NWIOManager* ioManager, NW::NWRateScheduler* rateScheduler, bool ipv6, IRDResponder* handler);
    // Listens on the port of the address (null, empty or 0.0.0.0: every local address); 34
    // without an acceptor or for a text that is no address.
    int Start(uint16_t port, const char* address = nullptr);
    // Closes every connection and returns once all have ended.
    void Stop();
    // Non-zero keeps the acceptor accepting: a socket that gets no connection is dropped and logged.
    int OnAccept(NW::NWSocket* socket);
    // A clone of the command to every active connection.
    void Broadcast(const IRDMCmd& command);
    void SetIdleLimit(uint32_t seconds);
    void SetAgeLimit(uint32_t seconds);

    IRDConnMgr* GetConnMgr() const { return m_connMgr; }

protected:
    // A connection from the manager's pool; null when none can be had.
    virtual IRDConn* CreateConnection();

private:
    int CreateParts(bool ipv6, IRDResponder* handler);
    static int _OnAccept(NW::NWSocket* socket, void* server);

    NW::NWAcceptor* m_acceptor = nullptr;
    IRDConnMgr* m_connMgr = nullptr;
    IRDResponder* m_handler = nullptr;
};

} // namespace IRD
