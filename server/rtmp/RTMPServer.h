#pragma once
// The RTMP side of a server process: the runtime components, the listening acceptor and the
// connection manager. Server programs derive from it, call Init, apply their preferences through
// the setters and call Start with the listening port.
#include <cstdint>

#include "NWMP/NWRuntime.h"

#include "IEventHandler.h"
#include "NetConnMgr.h"

namespace NW {
class NWAcceptor;
class NWSocket;
} // namespace NW

namespace RTMP {

class RTMPServer : public NW::NWRuntime, public IEventHandler {
public:
    // How long Start waits for the listener's bind and listen outcome.
    static constexpr uint32_t kListenWaitMs = 5000;
    // Descriptors kept free beside the connection limit (files, recordings, the HTTP side).
    static constexpr uint32_t kSpareHandles = 256;

    RTMPServer();
    // Stops what is still running; a derived observer stops in its own destructor.
    virtual ~RTMPServer();

    // Adopts another runtime's components; the acceptor has no accept interval.
    virtual int InitShared(NW::NWTaskMgr* taskMgrB, NW::NWTaskMgr* taskMgrA, NW::NWTimerMgr* timerMgr,
                           NW::NWIOManager* ioManager, NW::NWRateScheduler* rateScheduler, uint32_t maxConnections,
                           bool ipv6);
    // Starts the runtime (one worker in task manager A, the worker count in B), the acceptor and
    // the connection manager; 0 or the failing step's code, with the earlier steps undone.
    virtual int Init(uint32_t workers, uint32_t maxConnections, uint32_t acceptIntervalMs, bool ipv6);
    // Listens on the port of every local address (null address) or of the given one; 25 before
    // Init, else 0 or the bind or listen code.
    virtual int Start(const char* address, uint16_t port);
    virtual void Stop();
    // The acceptor's callback; non-zero keeps the acceptor accepting.
    virtual int OnAccept(NW::NWSocket* socket);

    int OnEvent(uint32_t code, uint32_t value, uint32_t extra) override;

    // Rates for one direction (0 inbound, 1 outbound) in the scheduler's units.
    void SetSpeedLimit(int direction, uint64_t total, uint64_t perConnection);
    void SetMediaFolderResolver(MediaFolderResolver resolver);
    // Without one every connect is admitted, as with media access disabled.
    void SetConnectAdmission(ConnectAdmission admission);
    void SetActiveCheckInterval(uint32_t seconds);
    void SetRtmpTimeout(uint32_t seconds);
    void SetRealRtmpTimeout(uint32_t seconds);

    NetConnMgr* GetConnMgr() const { return m_connMgr; }

private:
    int CreateParts(uint32_t maxConnections, uint32_t acceptIntervalMs, bool ipv6);
    static int _OnAccept(NW::NWSocket* socket, void* server);

    NW::NWAcceptor* m_acceptor = nullptr;
    NetConnMgr* m_connMgr = nullptr;
};

} // namespace RTMP
