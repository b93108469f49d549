#include "QRZServer.h"

#include <cstdio>
#include <unistd.h>

#include "NWMP/NWLogFunctions.h"

#include "LiveSync.h"

using namespace NW;

int QRZServer::Init(pid_t parent, uint32_t workers, uint32_t maxConnections, uint32_t acceptIntervalMs, bool ipv6)
{
    if (m_parent.Open(parent) != 0) return 34;
    int result = RTMPServer::Init(workers, maxConnections, acceptIntervalMs, ipv6);
    if (result != 0) {
        m_parent.Close();
        return result;
    }
    // Found once: a master that starts later never receives counts from this process.
    m_master.Find(kMasterWindow);
    m_countMessage = nw_register_window_message(kCountMessage);
    return 0;
}

int QRZServer::Run(const char* address, uint16_t port)
{
    int result = RTMPServer::Start(address, port);
    if (result != 0) return result;
    // LiveSync listens and connects once RTMP runs.
    result = RTMP::LiveSyncStart();
    if (result != 0) return result;
    // The process may be ended by a signal at any time: the start-up lines are written now.
    std::fflush(nullptr);
    for (;;) {
        uint32_t error = 0;
        NWProcessHandle::WaitResult waited = m_parent.Wait(kParentWaitMs, &error);
        if (waited == NWProcessHandle::kTimeout) continue;
        if (waited == NWProcessHandle::kFailed) nw_log_error(__FILE__, __LINE__, "QRZServer::Run", "%d", error);
        break;
    }
    // No orderly shutdown: the process ends with its parent, with the log written out.
    std::fflush(nullptr);
    _exit(0);
}

int QRZServer::OnEvent(uint32_t code, uint32_t value, uint32_t extra)
{
    if (code != kConnectionCountChanged) return static_cast<int>(code) - 1;
    if (!m_master.IsFound()) return 0;
    return m_master.Post(m_countMessage, value, extra) ? 1 : 0;
}
