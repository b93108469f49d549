#pragma once
// The edge's LiveSync client: an IRD client handler that connects to the source with the source
// sync token, learns the names of the source's live streams and hands each to the edge pull. It
// connects again after every close, with a pause that grows up to 10 s, until the source refuses
// it as itself or for a wrong token.
#include <cstdint>
#include <string>

#include "NWMP/NWMutex.h"

#include "IRDResponder.h"

namespace IRD {
class IRDConnOut;
}

namespace RTMP {

class LiveSyncClient : public IRD::IRDResponder {
public:
    static constexpr size_t kMaxAddressLength = 63;
    static constexpr size_t kMaxTokenLength = 259;
    static constexpr uint32_t kFirstReconnectMs = 250;
    static constexpr uint32_t kMaxReconnectMs = 10000;
    // Starts the pull of an announced stream (the edge pull installs it).
    using PullFunction = int (*)(const char* name);

    // 0, or 25 for an empty token.
    int Configure(const std::string& address, uint16_t port, const std::string& token);
    void SetPullFunction(PullFunction pull);
    // 25 when stopped or when no connection can be had, else the connect's result.
    int Connect();
    // 0, or 25 when not connected to the source.
    int SendLiveSync(const char* name);
    bool IsConnected();
    bool IsStopped();

    int OnStatus(uint32_t kind, uint32_t value, uint32_t extra) override;
    int OnConnectResult(int code) override { return code; }
    void OnConnected(IRD::IRDConnBase* connection) override;
    void OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase* connection) override;
    void OnClosed(IRD::IRDConnBase* connection) override;

private:
    // Lock held.
    int ConnectLocked(uint32_t delayMs);

    NW::NWMutex m_lock;
    IRD::IRDConnOut* m_connection = nullptr;
    bool m_connected = false;
    bool m_stopped = false;
    std::string m_address;
    uint16_t m_port = 0;
    std::string m_token;
    PullFunction m_pull = nullptr;
    uint32_t m_reconnectMs = kFirstReconnectMs;
};

} // namespace RTMP
