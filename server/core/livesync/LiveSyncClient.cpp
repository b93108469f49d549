/*
 * Keeps an edge's connection to its source and turns announced stream names into pulls. Connect
 * dials, OnConnected introduces the edge with its id and token, and only the source's "_result"
 * marks the client as connected, which SendLiveSync requires. When the connection closes, OnClosed
 * dials again with a growing delay, until a refusal sets m_stopped. The connection, its flags and
 * the settings are guarded by m_lock.
 */
#include "LiveSyncClient.h"

#include <algorithm>

#include "NWMP/NWLogFunctions.h"

#include "IRDConnOut.h"
#include "IRDConnector.h"
#include "IRDMCmd.h"
#include "IRDStatus.h"
#include "LiveStreams.h"
#include "LiveSync.h"
#include "LiveSyncServer.h"

using namespace NW;

namespace RTMP {

int LiveSyncClient::Configure(const std::string& address, uint16_t port, const std::string& token)
{
    if (token.empty())
        return 25;
    NWMutexLock lock(m_lock);
    m_address = address.substr(0, kMaxAddressLength);
    m_port = port;
    m_token = token.substr(0, kMaxTokenLength);
    return 0;
}

void LiveSyncClient::SetPullFunction(PullFunction pull)
{
    NWMutexLock lock(m_lock);
    m_pull = pull;
}

int LiveSyncClient::Connect()
{
    NWMutexLock lock(m_lock);
    return ConnectLocked(0);
}

// The caller must hold m_lock. Once the client is stopped this refuses to dial, which ends each
// path that would reconnect.
int LiveSyncClient::ConnectLocked(uint32_t delayMs)
{
    if (m_stopped)
        return 25;
    int result = 0;
    m_connection = IRD::IRDConnector::Dial(this, m_address, m_port, delayMs, result);
    return result;
}

int LiveSyncClient::SendLiveSync(const char* name)
{
    NWMutexLock lock(m_lock);
    if (!m_connected || m_connection == nullptr)
        return 25;
    IRD::IRDMCmd command;
    MakeLiveSyncCommand(command, name);
    // Sent under the lock, so OnClosed cannot clear m_connection between the check and the use.
    m_connection->Send(command);
    return 0;
}

bool LiveSyncClient::IsConnected()
{
    NWMutexLock lock(m_lock);
    return m_connected;
}

bool LiveSyncClient::IsStopped()
{
    NWMutexLock lock(m_lock);
    return m_stopped;
}

int LiveSyncClient::OnStatus(uint32_t kind, uint32_t, uint32_t)
{
    NWMutexLock lock(m_lock);
    if (kind == kConnected) {
        m_connected = true;
        // The delay goes back to its start only when the source has accepted the edge. A source
        // that takes the connection and drops it before answering still meets growing delays.
        m_reconnectMs = kFirstReconnectMs;
    } else if (kind == kConnectionLost) {
        m_connected = false;
        m_connection = nullptr;
        ConnectLocked(0);
    }
    return 0;
}

void LiveSyncClient::OnConnected(IRD::IRDConnBase* connection)
{
    IRD::IRDMCmd command;
    command.SetName("connect");
    command.SetTransactionId(1);
    command.AddCommandString("randomId", LiveSyncId());
    {
        NWMutexLock lock(m_lock);
        command.AddCommandString("token", m_token);
    }
    connection->Send(command);
}

void LiveSyncClient::OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase*)
{
    std::string name = command.GetName();
    std::string code = command.GetArgText("code");
    if (name == "_error" && (code == IRD::kConnectSelf || code == IRD::kConnectWrongToken)) {
        nw_log_error(__FILE__, __LINE__, "RTMP::LiveSyncClient::OnCommand",
                     "The LiveSync source refused this edge (%s): the edge stops connecting", code.c_str());
        NWMutexLock lock(m_lock);
        // Set before the close is handled, so OnClosed finds it and does not dial again.
        m_stopped = true;
    } else if (name == "_result" && code == IRD::kConnectSuccess) {
        // OnStatus takes m_lock itself, so it is called without the lock.
        OnStatus(kConnected, 0, 0);
    } else if (name == "livesync") {
        std::string stream = command.GetArgText("name");
        // A name that is missing or already live here needs no pull.
        if (stream.empty() || LiveStreamExists(stream.c_str()))
            return;
        PullFunction pull = nullptr;
        {
            NWMutexLock lock(m_lock);
            // Copied under the lock but called outside it, because a pull can come back through
            // the router list to SendLiveSync, which takes m_lock.
            pull = m_pull;
        }
        int result = pull != nullptr ? pull(stream.c_str()) : 0;
        if (result != 0 && result != 39)
            nw_log_error(__FILE__, __LINE__, "RTMP::LiveSyncClient::OnCommand",
                         "The pull of \"%s\" did not start (code %d)", stream.c_str(), result);
    }
}

void LiveSyncClient::OnClosed(IRD::IRDConnBase* connection)
{
    NWMutexLock lock(m_lock);
    // A late close of a connection that has already been replaced must not drop the current one.
    if (connection != m_connection)
        return;
    m_connected = false;
    m_connection = nullptr;
    if (m_stopped)
        return;
    // A source that closes at once would otherwise be asked again without end.
    uint32_t delay = m_reconnectMs;
    // The delay in use is the value before doubling, so the waits run d, 2d, 4d and so on up to
    // kMaxReconnectMs.
    m_reconnectMs = std::min(m_reconnectMs * 2, kMaxReconnectMs);
    ConnectLocked(delay);
}

} // namespace RTMP
