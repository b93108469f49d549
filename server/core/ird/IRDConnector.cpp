/*
 * Sets up the client side once and starts each connection on it. Create and Dial both go through
 * Get, whose first call runs Startup: the runtime first, then the manager. NewConnection opens a
 * socket, has the manager make a connection, binds the two and activates the result, undoing its
 * steps when one fails. The connector is also the manager's observer, but answers both
 * notifications with 0 and does nothing.
 */
#include "IRDConnector.h"

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSocket.h"
#include "NWMP/NWSockAddr.h"

#include "IRDConnOut.h"
#include "IRDConnOutMgr.h"
#include "IRDKeys.h"

using namespace NW;

namespace IRD {

IRDConnector* IRDConnector::Get()
{
    // Made once and kept for the life of the process: client connections may run until its end.
    static IRDConnector* const connector = [] {
        // Runs once, even with threads calling together; a null from a failed start is kept too,
        // so later calls do not try again.
        IRDConnector* made = new IRDConnector;
        if (made->Startup() != 0) {
            delete made;
            return static_cast<IRDConnector*>(nullptr);
        }
        return made;
    }();
    return connector;
}

int IRDConnector::Startup()
{
    int result = NWRuntime::Start(kAll, 1, 1);
    if (result != 0) {
        nw_log_error(__FILE__, __LINE__, "IRD::IRDConnector::Create", "IRD client runtime not started (code %d)",
                     result);
        return result;
    }
    // Made after the runtime has started, since Init takes its task and timer managers; a failed
    // Init is undone in reverse.
    m_connMgr = new IRDConnOutMgr(this);
    result = m_connMgr->Init(GetTaskMgrB(), GetTimerMgr(), "IRDConnOutMgr");
    if (result != 0) {
        delete m_connMgr;
        m_connMgr = nullptr;
        NWRuntime::Stop();
        return result;
    }
    m_connMgr->Start();
    IRDKeys::WarnIfDefault("IRD::IRDConnector");
    return 0;
}

IRDConnOut* IRDConnector::Create(IRDResponder* handler)
{
    IRDConnector* connector = Get();
    return connector != nullptr ? connector->NewConnection(handler) : nullptr;
}

IRDConnOut* IRDConnector::Dial(IRDResponder* handler, const std::string& address, uint16_t port, uint32_t delayMs,
                               int& result)
{
    IRDConnOut* connection = Create(handler);
    // Stays the result when no connection could be made; otherwise Connect's code replaces it.
    result = 25;
    if (connection == nullptr)
        return nullptr;
    connection->SetConnectDelay(delayMs);
    result = connection->Connect(address, port, false);
    if (result == 0)
        return connection;
    connection->Close();
    return nullptr;
}

IRDConnOut* IRDConnector::NewConnection(IRDResponder* handler)
{
    NWSocket* socket = new NWSocket;
    if (socket->Open(GetIOManager(), NW_AF_INET, NWSocket::kStream) != 0) {
        NWSocket::Release(&socket);
        return nullptr;
    }
    IRDConnOut* connection = m_connMgr->CreateConnection();
    if (connection == nullptr) {
        NWSocket::Release(&socket);
        return nullptr;
    }
    connection->SetRuntime(GetIOManager(), GetTimerMgr());
    int result = connection->Bind(GetTaskMgrB(), GetRateScheduler(), socket, handler, "IRDConnOut");
    NWSocket::Release(&socket);
    if (result != 0) {
        // Not activated yet, so it goes back through the manager; Dial, holding an activated one,
        // uses Close.
        m_connMgr->DeleteConnection(connection);
        return nullptr;
    }
    connection->Activate();
    return connection;
}

int IRDConnector::OnEvent(uint32_t, uint32_t, uint32_t) { return 0; }

int IRDConnector::OnConnectionEnded(IRDConnBase*) { return 0; }

} // namespace IRD
