#pragma once
// The source's LiveSync server: an IRD server whose own handler admits edges that present the
// local sync token, sends them the name of every live stream, announces each new one, and echoes
// an edge's "livesync" while the stream is still published here.
#include <set>
#include <string>

#include "NWMP/NWMutex.h"

#include "IRDServer.h"

namespace RTMP {

class LiveSyncServer : public IRD::IRDServer {
public:
    // 0 or the IRD server's code; an empty token is refused with 25.
    int Init(const std::string& acceptedToken, uint32_t workers, bool ipv6);
    // "livesync" with the name to every accepted edge.
    void BroadcastLiveSync(const char* name);

    void OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase* connection) override;
    void OnClosed(IRD::IRDConnBase* connection) override;

private:
    void OnConnect(IRD::IRDMCmd& command, IRD::IRDConnBase* connection);
    bool IsAccepted(IRD::IRDConnBase* connection);

    NW::NWMutex m_lock;
    std::string m_acceptedToken;
    std::set<IRD::IRDConnBase*> m_accepted;
};

// "livesync" with the stream name (stream id 1, transaction id 0).
void MakeLiveSyncCommand(IRD::IRDMCmd& command, const char* name);

} // namespace RTMP
