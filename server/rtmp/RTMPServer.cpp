/*
 * Ties a runtime, a listening acceptor and a connection manager into one server. Init or
 * InitShared builds the parts, and only then do the setters and Start have something to act on.
 * The acceptor hands each new socket through the static callback to OnAccept, which has the
 * manager create a connection, initializes it on the runtime's task manager and activates it. Stop
 * takes the parts down in the reverse direction of use.
 */
#include "RTMPServer.h"

#include <exception>

#include "NWMP/NWAcceptor.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWRateScheduler.h"

#include "NetConn.h"

using namespace NW;

namespace RTMP {

RTMPServer::RTMPServer() = default;

// A virtual call in a destructor resolves to this class's Stop; an override in a derived class
// does not run here.
RTMPServer::~RTMPServer() { Stop(); }

// Undoes only what it built itself: a failed manager also takes down the acceptor. Stopping the
// runtime is left to Init and InitShared.
int RTMPServer::CreateParts(uint32_t maxConnections, uint32_t acceptIntervalMs, bool ipv6)
{
    // Room for every connection and the files and sockets beside them.
    NWSocket::ReserveHandles(uint64_t(maxConnections) + kSpareHandles);
    m_acceptor = new NWAcceptor;
    int result = m_acceptor->Start(GetTaskMgrB(), GetIOManager(), GetTimerMgr(), _OnAccept, this, ipv6,
                                   acceptIntervalMs);
    if (result != 0) {
        NWAcceptor::Destroy(&m_acceptor);
        return result;
    }
    m_connMgr = new NetConnMgr;
    result = m_connMgr->Init(GetTaskMgrB(), GetTimerMgr(), this, maxConnections);
    if (result != 0) {
        delete m_connMgr;
        m_connMgr = nullptr;
        NWAcceptor::Destroy(&m_acceptor);
    }
    return result;
}

int RTMPServer::Init(uint32_t workers, uint32_t maxConnections, uint32_t acceptIntervalMs, bool ipv6)
{
    int result = NWRuntime::Start(kAll, 1, workers);
    if (result != 0) return result;
    result = CreateParts(maxConnections, acceptIntervalMs, ipv6);
    if (result != 0) NWRuntime::Stop();
    return result;
}

int RTMPServer::InitShared(NWTaskMgr* taskMgrB, NWTaskMgr* taskMgrA, NWTimerMgr* timerMgr, NWIOManager* ioManager,
                           NWRateScheduler* rateScheduler, uint32_t maxConnections, bool ipv6)
{
    NWRuntime::Init(taskMgrB, taskMgrA, timerMgr, ioManager, rateScheduler);
    int result = CreateParts(maxConnections, 0, ipv6);
    if (result != 0) NWRuntime::Stop();
    return result;
}

int RTMPServer::Start(const char* address, uint16_t port)
{
    if (m_connMgr == nullptr || m_acceptor == nullptr) return 25;
    // The manager runs before the acceptor binds, so it is ready for the first socket. A bind or
    // listen failure leaves it started until Stop.
    m_connMgr->Start();
    int result = m_acceptor->SetBindAddress(address, port);
    if (result != 0) return result;
    // The acceptor binds on its own task: wait for the outcome, so that a port in use is reported.
    return m_acceptor->WaitListenResult(kListenWaitMs);
}

void RTMPServer::Stop()
{
    // The acceptor goes first so that no new socket reaches OnAccept while the manager is torn
    // down. The runtime goes last, as both parts were given its task and timer managers.
    NWAcceptor::Destroy(&m_acceptor);
    NetConnMgr::Destroy(&m_connMgr);
    NWRuntime::Stop();
}

int RTMPServer::_OnAccept(NWSocket* socket, void* server) { return static_cast<RTMPServer*>(server)->OnAccept(socket); }

int RTMPServer::OnAccept(NWSocket* socket)
{
    // At the limit the acceptor drops the socket, which closes it without any RTMP exchange.
    if (m_connMgr->NWConnStatsMgr::GetCount() >= m_connMgr->GetConnectionLimit()) return 1;
    // Declared outside the try block so that the handler can delete a connection whose Init threw;
    // it is still null if creation itself threw.
    NetConn* connection = nullptr;
    try {
        connection = m_connMgr->CreateConnection();
        int result = connection->Init(GetTaskMgrB(), m_connMgr, GetRateScheduler(), socket);
        if (result != 0) {
            nw_log_error(__FILE__, __LINE__, "RTMP::RTMPServer::OnAccept", "Connection not started (code %d)", result);
            m_connMgr->DeleteConnection(connection);
            return 1;
        }
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::RTMPServer::OnAccept", "No connection object for an accepted socket");
        if (connection != nullptr) m_connMgr->DeleteConnection(connection);
        return 1;
    }
    connection->Activate();
    return 1;
}

int RTMPServer::OnEvent(uint32_t code, uint32_t, uint32_t) { return static_cast<int>(code) - 1; }

void RTMPServer::SetSpeedLimit(int direction, uint64_t total, uint64_t perConnection)
{
    nw_rate_set_limits(GetRateScheduler(), direction, total, perConnection);
}

void RTMPServer::SetMediaFolderResolver(MediaFolderResolver resolver)
{
    // Without a manager the value is dropped, not remembered, so this setter and the similar ones
    // below belong after a successful Init.
    if (m_connMgr != nullptr) m_connMgr->SetMediaFolderResolver(resolver);
}

void RTMPServer::SetConnectAdmission(ConnectAdmission admission)
{
    if (m_connMgr != nullptr) m_connMgr->SetConnectAdmission(admission);
}

void RTMPServer::SetActiveCheckInterval(uint32_t seconds)
{
    if (m_connMgr != nullptr) m_connMgr->SetActiveCheckInterval(seconds);
}

void RTMPServer::SetRtmpTimeout(uint32_t seconds)
{
    if (m_connMgr != nullptr) m_connMgr->SetRtmpTimeout(seconds);
}

void RTMPServer::SetRealRtmpTimeout(uint32_t seconds)
{
    if (m_connMgr != nullptr) m_connMgr->SetRealRtmpTimeout(seconds);
}

} // namespace RTMP
