/*
 * Admits edges to the live stream announcements and keeps them told. OnCommand passes a "connect"
 * to OnConnect, which checks the random id and then the token; an accepted connection goes into
 * m_accepted, and that set decides who gets broadcasts and echoes. Init must run first, as it
 * stores the token that OnConnect compares with. m_lock guards the set, which commands, closes and
 * broadcasts share.
 */
#include "LiveSyncServer.h"

#include "NWMP/NWLogFunctions.h"

#include "IRDConnBase.h"
#include "IRDMCmd.h"
#include "IRDStatus.h"
#include "LiveStreams.h"
#include "LiveSync.h"

using namespace NW;

namespace RTMP {

namespace {

void Answer(IRD::IRDConnBase* connection, const IRD::IRDMCmd& request, const char* name, const char* code)
{
    IRD::IRDMCmd reply;
    reply.SetName(name);
    reply.SetTransactionId(request.GetTransactionId());
    reply.AddArgString("code", code);
    connection->Send(reply);
}

void SendName(void* connection, const char* name)
{
    IRD::IRDMCmd command;
    MakeLiveSyncCommand(command, name);
    static_cast<IRD::IRDConnBase*>(connection)->Send(command);
}

} // namespace

void MakeLiveSyncCommand(IRD::IRDMCmd& command, const char* name)
{
    command.SetName("livesync");
    command.SetTransactionId(0);
    command.AddArgString("name", name);
    command.m_streamId = 1;
}

int LiveSyncServer::Init(const std::string& acceptedToken, uint32_t workers, bool ipv6)
{
    // An empty token could match an edge that presents an empty one, so it is refused before
    // anything is stored.
    if (acceptedToken.empty())
        return 25;
    m_acceptedToken = acceptedToken;
    return IRDServer::Init(workers, ipv6, nullptr);
}

bool LiveSyncServer::IsAccepted(IRD::IRDConnBase* connection)
{
    NWMutexLock lock(m_lock);
    return m_accepted.count(connection) != 0;
}

void LiveSyncServer::OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase* connection)
{
    std::string name = command.GetName();
    if (name == "connect") {
        OnConnect(command, connection);
    } else if (name == "livesync" && IsAccepted(connection)) {
        std::string stream = command.GetArgText("name");
        if (!stream.empty() && LiveStreamExists(stream.c_str()))
            connection->Send(command);
    }
}

void LiveSyncServer::OnConnect(IRD::IRDMCmd& command, IRD::IRDConnBase* connection)
{
    if (command.GetCommandMember("randomId") == nullptr)
        return;
    // Tested before the token, so a server that dials itself is told so even when its token is
    // right.
    if (command.GetCommandText("randomId") == LiveSyncId()) {
        Answer(connection, command, "_error", IRD::kConnectSelf);
        connection->Close();
        return;
    }
    if (command.GetCommandMember("token") == nullptr)
        return;
    if (!IRD::SecretEquals(command.GetCommandText("token"), m_acceptedToken)) {
        nw_log_warning(__FILE__, __LINE__, "RTMP::LiveSyncServer::OnCommand", "An edge presented a wrong token");
        Answer(connection, command, "_error", IRD::kConnectWrongToken);
        connection->Close();
        return;
    }
    // The answer goes out before the insert, so a broadcast from another thread cannot put a
    // "livesync" ahead of "_result".
    Answer(connection, command, "_result", IRD::kConnectSuccess);
    {
        NWMutexLock lock(m_lock);
        m_accepted.insert(connection);
    }
    // Accepted before the list is made: a stream published meanwhile is announced at least once.
    ForEachLiveStream(SendName, connection);
}

void LiveSyncServer::OnClosed(IRD::IRDConnBase* connection)
{
    NWMutexLock lock(m_lock);
    // Does nothing for a connection that was not accepted; for the others it keeps
    // BroadcastLiveSync from using a stale pointer.
    m_accepted.erase(connection);
}

void LiveSyncServer::BroadcastLiveSync(const char* name)
{
    IRD::IRDMCmd command;
    MakeLiveSyncCommand(command, name);
    // Held through the sends, so OnClosed waits and the set cannot change under the loop.
    NWMutexLock lock(m_lock);
    for (IRD::IRDConnBase* connection : m_accepted)
        connection->Send(command);
}

} // namespace RTMP
