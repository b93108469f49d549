#pragma once
// The core server object: the RTMP server with the watch on the parent process and the
// connection count reported to the process master's window.
#include <cstdint>
#include <sys/types.h>

#include "NWMP/NWProcessHandle.h"
#include "NWMP/NWWindowMessage.h"

#include "RTMPServer.h"

class QRZServer : public RTMP::RTMPServer {
public:
    static constexpr uint32_t kParentWaitMs = 5000;
    static constexpr const char* kMasterWindow = "QRZMasterCommandWindow";
    static constexpr const char* kCountMessage = "QRZMaster.Connection.Count.Changed";

    QRZServer() = default;
    // The observer calls end before the master link goes.
    ~QRZServer() override { Stop(); }

    // 34 when the parent cannot be watched, else the RTMP server's Init code.
    int Init(pid_t parent, uint32_t workers, uint32_t maxConnections, uint32_t acceptIntervalMs, bool ipv6);
    void SetHttpPort(uint16_t port) { m_httpPort = port; }
    uint16_t GetHttpPort() const { return m_httpPort; }
    // Starts listening and waits for the parent's end; returns only when the start fails.
    int Run(const char* address, uint16_t port);

    // Posts the number of live connections to the master's window.
    int OnEvent(uint32_t code, uint32_t value, uint32_t extra) override;

private:
    NW::NWProcessHandle m_parent;
    uint16_t m_httpPort = 80;
    NW::NWWindowLink m_master;
    uint32_t m_countMessage = 0;
};
