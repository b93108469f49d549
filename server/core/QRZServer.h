#pragma once
// The core server object: the RTMP server and, on its runtime, the HTTP server with the HLS file
// streamer and the /admin interface; the watch on the parent process and the connection count
// reported to the process master's window.
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

#include "NWMP/NWProcessHandle.h"
#include "NWMP/NWWindowMessage.h"

#include "AdminFilter.h"
#include "HTTPFileStreamer.h"
#include "HTTPServer.h"
#include "MAChecker.h"
#include "RTMPServer.h"

class QRZServer : public RTMP::RTMPServer {
public:
    static constexpr uint32_t kParentWaitMs = 5000;
    static constexpr const char* kMasterWindow = "QRZMasterCommandWindow";
    static constexpr const char* kCountMessage = "QRZMaster.Connection.Count.Changed";

    QRZServer() = default;
    // The observer calls end before the master link goes.
    ~QRZServer() override;

    // 34 when the parent cannot be watched, else the RTMP or HTTP server's Init code.
    int Init(pid_t parent, uint32_t workers, uint32_t maxConnections, uint32_t acceptIntervalMs, bool ipv6);
    void SetHttpPort(uint16_t port) { m_httpPort = port; }
    uint16_t GetHttpPort() const { return m_httpPort; }
    void SetFolderEnumerator(HTTP::HTTPFileStreamer::FolderEnumerator enumerator);
    // The key of /admin and of the AdminSvr module (at most 259 characters).
    void SetAdminToken(const char* token);
    // EnableMediaAccess and the service's address, port and token; with media access on, a player
    // connects only with a token the service pushed, or an edge of this system with its proof.
    void ConfigureMediaAccess(bool enabled, const std::string& address, uint16_t port, const std::string& token);
    // Starts the RTMP listener on the port and the HTTP listener on the HTTP port.
    int Start(const char* address, uint16_t port) override;
    // Starts both listeners and waits for the parent's end; returns only when a start fails.
    int Run(const char* address, uint16_t port);
    HTTP::HTTPServer* GetHttpServer() const { return m_http.get(); }

    // Posts the number of live connections to the master's window.
    int OnEvent(uint32_t code, uint32_t value, uint32_t extra) override;

private:
    int CreateHttpParts(bool ipv6);
    void DestroyHttpParts();

    NW::NWProcessHandle m_parent;
    std::unique_ptr<HTTP::HTTPServer> m_http;
    std::unique_ptr<HTTP::HTTPFileStreamer> m_fileStreamer;
    std::unique_ptr<HTTP::AdminFilter> m_adminFilter;
    std::unique_ptr<RTMP::MAChecker> m_checker;
    uint16_t m_httpPort = 80;
    NW::NWWindowLink m_master;
    uint32_t m_countMessage = 0;
};
