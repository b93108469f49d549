#pragma once
// The process's factory of outgoing RTMP connections, made on first use with a runtime of its own:
// 16 workers for the connections and their manager, one for the rate scheduler, a timer manager
// and an I/O manager.
#include <cstdint>

#include "NWMP/NWMutex.h"
#include "NWMP/NWRuntime.h"

#include "IEventHandler.h"

namespace RTMP {

class NetConnOut;
class NetConnOutMgr;

class Connector : public NW::NWRuntime, public IEventHandler {
public:
    static constexpr uint32_t kConnectionWorkers = 16;

    // A new connection bound to the connector's runtime and started, waiting for its Connect;
    // null when the connector or the connection cannot be had.
    static NetConnOut* CreateConnection();
    // The process's connector, or null when it could not start.
    static Connector* Get();

    int OnEvent(uint32_t code, uint32_t value, uint32_t extra) override;
    NetConnOutMgr* GetConnMgr() const { return m_connMgr; }

private:
    Connector() = default;
    ~Connector() = default;
    int Startup();
    NetConnOut* NewConnection();

    NW::NWMutex m_lock;
    NetConnOutMgr* m_connMgr = nullptr;
};

} // namespace RTMP
