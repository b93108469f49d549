/*
 * Ties the listener to the connection manager: Init creates both, Start binds and waits for the
 * listen outcome, and each accepted socket reaches OnAccept, which wraps it in a connection owned
 * by the manager. Filters and limits are passed on to the manager, so they take effect only
 * between a successful Init and Stop.
 */
#include "HTTPServer.h"

#include <exception>

#include "NWMP/NWAcceptor.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWRateScheduler.h"

#include "HTTPConn.h"
#include "HTTPConnMgr.h"

using namespace NW;

namespace HTTP {

HTTPServer::HTTPServer() = default;

HTTPServer::~HTTPServer() { Stop(); }

int HTTPServer::Init(NWTaskMgr* taskMgrB, NWTaskMgr* taskMgrA, NWTimerMgr* timerMgr, NWIOManager* ioManager,
                     NWRateScheduler* rateScheduler, bool ipv6)
{
    NWRuntime::Init(taskMgrB, taskMgrA, timerMgr, ioManager, rateScheduler);
    m_acceptor = new NWAcceptor;
    int result = m_acceptor->Start(taskMgrB, ioManager, timerMgr, _OnAccept, this, ipv6, 0);
    if (result == 0) {
        m_connMgr = new HTTPConnMgr;
        result = m_connMgr->Init(taskMgrB, timerMgr, this);
        if (result != 0) HTTPConnMgr::Destroy(&m_connMgr);
    }
    // Stop also undoes the runtime's Init above, so a failed Init leaves neither acceptor nor
    // manager behind.
    if (result != 0) Stop();
    return result;
}

int HTTPServer::Start(const char* address, uint16_t port)
{
    if (m_acceptor == nullptr) return 34;
    int result = m_acceptor->SetBindAddress(address, port);
    if (result != 0) return result;
    return m_acceptor->WaitListenResult(kListenWaitMs);
}

void HTTPServer::Stop()
{
    // The acceptor goes first because OnAccept uses m_connMgr without a null check; the manager
    // must outlive the last accept callback.
    NWAcceptor::Destroy(&m_acceptor);
    HTTPConnMgr::Destroy(&m_connMgr);
    NWRuntime::Stop();
}

int HTTPServer::AddFilter(HTTPFilter* filter)
{
    if (m_connMgr == nullptr || filter == nullptr) return 25;
    m_connMgr->AddFilter(filter);
    return 0;
}

// The acceptor takes a plain function, so the server comes back as the pointer that Init passed
// with it.
int HTTPServer::_OnAccept(NWSocket* socket, void* server) { return static_cast<HTTPServer*>(server)->OnAccept(socket); }

int HTTPServer::OnAccept(NWSocket* socket)
{
    // A connection that cannot be made loses its socket only: the listener keeps accepting.
    HTTPConn* connection = nullptr;
    // The connection is declared outside the try so that the handler can delete it when Init
    // throws; it is still null when CreateConnection was what failed.
    try {
        connection = m_connMgr->CreateConnection();
        int result = connection->Init(GetTaskMgrB(), m_connMgr, GetRateScheduler(), socket);
        if (result != 0) {
            nw_log_error(__FILE__, __LINE__, "HTTP::HTTPServer::OnAccept", "Connection not started (code %d)", result);
            m_connMgr->DeleteConnection(connection);
            return 1;
        }
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "HTTP::HTTPServer::OnAccept", "No connection object for an accepted socket");
        if (connection != nullptr) m_connMgr->DeleteConnection(connection);
        return 1;
    }
    // Reached only after Init succeeded, so a half-built connection is never activated.
    connection->Activate();
    return 1;
}

void HTTPServer::SetSpeedLimit(int direction, uint64_t total, uint64_t perConnection)
{
    nw_rate_set_limits(GetRateScheduler(), direction, total, perConnection);
}

void HTTPServer::SetIdleLimit(uint32_t seconds)
{
    // Without a manager the value is dropped, not remembered for a later Init; the same goes for
    // the setters below.
    if (m_connMgr != nullptr) m_connMgr->SetIdleLimit(seconds);
}

void HTTPServer::SetAgeLimit(uint32_t seconds)
{
    if (m_connMgr != nullptr) m_connMgr->SetAgeLimit(seconds);
}

void HTTPServer::SetHeadLimit(uint32_t seconds)
{
    if (m_connMgr != nullptr) m_connMgr->SetHeadLimit(seconds);
}

void HTTPServer::SetHeadsPendingLimit(uint32_t connections)
{
    if (m_connMgr != nullptr) m_connMgr->SetHeadsPendingLimit(connections);
}

void HTTPServer::SetCheckPeriod(uint32_t milliseconds)
{
    if (m_connMgr != nullptr) m_connMgr->SetCheckPeriod(milliseconds);
}

} // namespace HTTP
