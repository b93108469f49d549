/*
 * Brings up a runtime, an acceptor and a connection manager, and turns each accepted socket into a
 * connection taken from that manager. Init or InitShared has to succeed before Start, since both
 * go through CreateParts, which makes the two parts that Start insists on. The handler settled
 * there is handed to the manager and to each connection at Bind. Stop takes the parts down again
 * and leaves null pointers behind for the manager, so the limit setters and Broadcast then do
 * nothing.
 */
#include "IRDServer.h"

#include "NWMP/NWAcceptor.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSocket.h"

#include "IRDConn.h"
#include "IRDConnMgr.h"
#include "IRDKeys.h"

using namespace NW;

namespace IRD {

// A derived class's part is already gone here, so one that overrides CreateConnection must call
// Stop in its own destructor.
IRDServer::~IRDServer()
{
    Stop();
}

int IRDServer::Init(uint32_t workers, bool ipv6, IRDResponder* handler)
{
    int result = NWRuntime::Start(kAll, 1, workers);
    return result != 0 ? result : CreateParts(ipv6, handler);
}

int IRDServer::InitShared(NWTaskMgr* taskMgrB, NWTaskMgr* taskMgrA, NWTimerMgr* timerMgr, NWIOManager* ioManager,
                          NWRateScheduler* rateScheduler, bool ipv6, IRDResponder* handler)
{
    NWRuntime::Init(taskMgrB, taskMgrA, timerMgr, ioManager, rateScheduler);
    return CreateParts(ipv6, handler);
}

int IRDServer::CreateParts(bool ipv6, IRDResponder* handler)
{
    m_handler = handler != nullptr ? handler : this;
    m_acceptor = new NWAcceptor;
    int result = m_acceptor->Start(GetTaskMgrB(), GetIOManager(), GetTimerMgr(), _OnAccept, this, ipv6, 0);
    if (result == 0) {
        m_connMgr = new IRDConnMgr(m_handler);
        result = m_connMgr->Init(GetTaskMgrB(), GetTimerMgr(), "IRDConnMgr");
        if (result != 0) {
            delete m_connMgr;
            m_connMgr = nullptr;
        }
    }
    if (result != 0) {
        // A manager that failed to initialise was deleted above, which leaves the acceptor and the
        // runtime to undo.
        NWAcceptor::Destroy(&m_acceptor);
        NWRuntime::Stop();
    }
    return result;
}

int IRDServer::Start(uint16_t port, const char* address)
{
    if (m_acceptor == nullptr || m_connMgr == nullptr)
        return 34;
    IRDKeys::WarnIfDefault("IRD::IRDServer::Start");
    // Runs before the bind, because sockets can arrive as soon as the acceptor listens.
    m_connMgr->Start();
    int result = m_acceptor->SetBindAddress(address, port);
    if (result != 0)
        return result;
    // The acceptor binds on its own task: wait for the outcome, so that a port in use is reported.
    return m_acceptor->WaitListenResult(kListenWaitMs);
}

void IRDServer::Stop()
{
    // The acceptor goes first, so that OnAccept is not handed a socket while the manager is being
    // deleted.
    NWAcceptor::Destroy(&m_acceptor);
    if (m_connMgr != nullptr) {
        if (m_connMgr->GetTask() != nullptr)
            m_connMgr->Stop();
        delete m_connMgr;
        m_connMgr = nullptr;
    }
    NWRuntime::Stop();
}

int IRDServer::_OnAccept(NWSocket* socket, void* server) { return static_cast<IRDServer*>(server)->OnAccept(socket); }

IRDConn* IRDServer::CreateConnection()
{
    return m_connMgr->CreateConnection();
}

int IRDServer::OnAccept(NWSocket* socket)
{
    IRDConn* connection = CreateConnection();
    if (connection == nullptr) {
        nw_log_error(__FILE__, __LINE__, "IRD::IRDServer::OnAccept", "No connection for an accepted socket: dropped");
        return 1;
    }
    int result = connection->Bind(GetTaskMgrB(), GetRateScheduler(), socket, m_handler, "IRDConn");
    if (result != 0) {
        nw_log_error(__FILE__, __LINE__, "IRD::IRDServer::OnAccept", "Connection not started (code %d): dropped",
                     result);
        // The connection came from the manager, so it is given back there, not deleted here.
        m_connMgr->DeleteConnection(connection);
        return 1;
    }
    connection->Activate();
    return 1;
}

void IRDServer::Broadcast(const IRDMCmd& command)
{
    if (m_connMgr != nullptr)
        m_connMgr->Broadcast(command);
}

void IRDServer::SetIdleLimit(uint32_t seconds)
{
    if (m_connMgr != nullptr)
        m_connMgr->SetIdleLimit(seconds);
}

void IRDServer::SetAgeLimit(uint32_t seconds)
{
    if (m_connMgr != nullptr)
        m_connMgr->SetAgeLimit(seconds);
}

} // namespace IRD
