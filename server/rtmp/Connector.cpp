/*
 * Runs one runtime for the process and makes outgoing RTMP connections on it. CreateConnection
 * fetches the single connector through Get, whose first call runs Startup; NewConnection then
 * opens a stream socket, has the manager make a connection, and gives it that socket and the
 * runtime's managers before activating it. A failed start is kept as null, so later calls return
 * null without trying again.
 */
#include "Connector.h"

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSockAddr.h"
#include "NWMP/NWSocket.h"

#include "NetConnOut.h"
#include "NetConnOutMgr.h"

using namespace NW;

namespace RTMP {

Connector* Connector::Get()
{
    // Made once and kept for the life of the process: pulls may run until its end.
    static Connector* const connector = [] {
        Connector* made = new Connector;
        if (made->Startup() != 0) {
            delete made;
            return static_cast<Connector*>(nullptr);
        }
        return made;
    }();
    return connector;
}

int Connector::Startup()
{
    int result = NWRuntime::Start(kAll, 1, kConnectionWorkers);
    if (result != 0) {
        nw_log_error(__FILE__, __LINE__, "RTMP::Connector::CreateConnection",
                     "Outgoing RTMP runtime not started (code %d)", result);
        return result;
    }
    m_connMgr = new NetConnOutMgr;
    result = m_connMgr->Init(GetTaskMgrB(), GetTimerMgr());
    if (result != 0) {
        // Undone in reverse order: the manager goes before the runtime whose task and timer
        // managers it was given.
        delete m_connMgr;
        m_connMgr = nullptr;
        NWRuntime::Stop();
    }
    return result;
}

NetConnOut* Connector::CreateConnection()
{
    Connector* connector = Get();
    return connector != nullptr ? connector->NewConnection() : nullptr;
}

NetConnOut* Connector::NewConnection()
{
    NWMutexLock lock(m_lock);
    NWSocket* socket = new NWSocket;
    if (socket->Open(GetIOManager(), NW_AF_INET, NWSocket::kStream) != 0) {
        NWSocket::Release(&socket);
        return nullptr;
    }
    NetConnOut* connection = m_connMgr->CreateConnection();
    if (connection == nullptr) {
        NWSocket::Release(&socket);
        return nullptr;
    }
    int result = connection->Init(GetTaskMgrB(), GetRateScheduler(), GetIOManager(), socket);
    // Drops this function's own reference whether Init succeeded or not; a connection that keeps
    // the socket needs its own.
    NWSocket::Release(&socket);
    if (result != 0) {
        m_connMgr->DeleteConnection(connection);
        return nullptr;
    }
    connection->Activate();
    return connection;
}

int Connector::OnEvent(uint32_t, uint32_t, uint32_t) { return 0; }

} // namespace RTMP
