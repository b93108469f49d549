#pragma once
// The process's IRD client side: one connector, made on first use, with a runtime of its own (one
// worker for the connections and their manager, one for the rate scheduler, a timer manager and
// an I/O manager) and the manager of every client connection.
#include <cstdint>
#include <string>

#include "NWMP/NWRuntime.h"

#include "IRDEventHandler.h"

namespace IRD {

class IRDConnOut;
class IRDConnOutMgr;
class IRDResponder;

class IRDConnector : public NW::NWRuntime, public IEventHandler {
public:
    // A new client connection for the handler, started and waiting for its Connect; null when
    // the connector or the connection cannot be had.
    static IRDConnOut* Create(IRDResponder* handler);
    // Create, then Connect to the dotted IPv4 address after the delay; the connection, or null
    // (with code 25, or the connect's, in result) when none could be started.
    static IRDConnOut* Dial(IRDResponder* handler, const std::string& address, uint16_t port, uint32_t delayMs,
                            int& result);
    // The process's connector, or null when it could not start.
    static IRDConnector* Get();

    int OnEvent(uint32_t code, uint32_t value, uint32_t extra) override;
    int OnConnectionEnded(IRDConnBase* connection) override;

    IRDConnOutMgr* GetConnMgr() const { return m_connMgr; }

private:
    IRDConnector() = default;
    ~IRDConnector() = default;
    int Startup();
    IRDConnOut* NewConnection(IRDResponder* handler);

    IRDConnOutMgr* m_connMgr = nullptr;
};

} // namespace IRD
