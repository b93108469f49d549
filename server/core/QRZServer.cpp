#include "QRZServer.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "NWMP/NWLogFunctions.h"

#include "AdminAccess.h"
#include "LiveSync.h"
#include "RtmpUrl.h"

using namespace NW;

namespace {

bool AdmitConnect(const RTMP::RtmpUrl& connect)
{
    const char* token = connect.GetQueryArg("token", 0);
    if (RTMP::MAChecker::CheckToken(connect.app.c_str(), token, token != nullptr ? std::strlen(token) : 0) == 0)
        return true;
    // An edge of this system pulls with the keyed proof instead of a token.
    return connect.CheckSecureId(RTMP::LiveSyncLocalToken());
}

} // namespace

QRZServer::~QRZServer()
{
    if (m_checker) m_checker->Stop();
    DestroyHttpParts();
    Stop();
}

int QRZServer::CreateHttpParts(bool ipv6)
{
    m_http = std::make_unique<HTTP::HTTPServer>();
    int result = m_http->Init(GetTaskMgrB(), GetTaskMgrA(), GetTimerMgr(), GetIOManager(), GetRateScheduler(), ipv6);
    if (result != 0) return result;
    m_fileStreamer = std::make_unique<HTTP::HTTPFileStreamer>();
    m_http->AddFilter(m_fileStreamer.get());
    m_adminFilter = std::make_unique<HTTP::AdminFilter>();
    m_adminFilter->SetConnMgr(GetConnMgr());
    m_http->AddFilter(m_adminFilter.get());
    return 0;
}

// The connections go first: they call the filters until they have closed.
void QRZServer::DestroyHttpParts()
{
    if (m_http) m_http->Stop();
    m_http.reset();
    m_adminFilter.reset();
    m_fileStreamer.reset();
}

int QRZServer::Init(pid_t parent, uint32_t workers, uint32_t maxConnections, uint32_t acceptIntervalMs, bool ipv6)
{
    if (m_parent.Open(parent) != 0) return 34;
    int result = RTMPServer::Init(workers, maxConnections, acceptIntervalMs, ipv6);
    if (result == 0) result = CreateHttpParts(ipv6);
    if (result == 0) {
        m_checker = std::make_unique<RTMP::MAChecker>();
        result = m_checker->Init(GetTaskMgrB(), GetTimerMgr());
        if (result != 0) m_checker.reset();
    }
    if (result != 0) {
        DestroyHttpParts();
        m_parent.Close();
        return result;
    }
    // Found once: a master that starts later never receives counts from this process.
    m_master.Find(kMasterWindow);
    m_countMessage = nw_register_window_message(kCountMessage);
    return 0;
}

int QRZServer::Start(const char* address, uint16_t port)
{
    int result = RTMPServer::Start(address, port);
    if (result != 0) return result;
    if (m_checker) m_checker->Start();
    // LiveSync listens and connects once RTMP runs; HTTP comes last.
    result = RTMP::LiveSyncStart();
    if (result != 0) return result;
    return m_http ? m_http->Start(address, m_httpPort) : 25;
}

int QRZServer::Run(const char* address, uint16_t port)
{
    int result = Start(address, port);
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

void QRZServer::ConfigureMediaAccess(bool enabled, const std::string& address, uint16_t port,
                                     const std::string& token)
{
    if (m_checker) m_checker->Configure(enabled, address, port, token);
    SetConnectAdmission(AdmitConnect);
}

void QRZServer::SetFolderEnumerator(HTTP::HTTPFileStreamer::FolderEnumerator enumerator)
{
    if (m_fileStreamer) m_fileStreamer->SetFolderEnumerator(enumerator);
}

void QRZServer::SetAdminToken(const char* token)
{
    RTMP::SetAdminSvrToken(std::string(token != nullptr ? token : "").substr(0, 259));
}

int QRZServer::OnEvent(uint32_t code, uint32_t value, uint32_t extra)
{
    if (code != kConnectionCountChanged) return static_cast<int>(code) - 1;
    if (!m_master.IsFound()) return 0;
    return m_master.Post(m_countMessage, value, extra) ? 1 : 0;
}
