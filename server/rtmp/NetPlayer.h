#pragma once
// Plays one stream from another RTMP server: connect, "createStream" and "play", each step driven
// by the server's answer to the last, and every step and packet told to the owner as an event.
#include <cstdint>
#include <memory>
#include <string>

#include "NWMP/NWMutex.h"

#include "IRPCResponder.h"

namespace RTMP {

class IRPCHandler;
class NetConnOut;
class NetStreamOut;

class NetPlayer : public IRPCResponder {
public:
    enum State : uint32_t { kNew = 0, kConnecting = 1, kStreamCreated = 4, kPlaying = 5, kStopped = 9 };

    NetPlayer();
    ~NetPlayer() override;

    // 0, or 1 when no outgoing connection can be had.
    int Init(IRPCHandler* owner);
    // The first call starts the connection and returns 1; later calls do nothing and return 0.
    // With a proof token the source admits the connect as a pull of its own system.
    int Connect(const std::string& url, const std::string& proofToken = "");
    // Only once the stream exists: 1 when "play" was sent, else 0.
    int Play(const std::string& name, double start, double duration);
    void Close();
    uint32_t GetState();

    int OnConnectEvent(int value) override;
    void OnCommand(MCommand& command) override;
    void OnMedia(const PPacket& packet) override;
    void OnStreamEvent(uint32_t event) override;
    void OnConnectionClosed(NetConnOut* connection) override;

private:
    int Tell(uint32_t event, int value, const void* object = nullptr);

    NW::NWMutex m_lock;
    NetConnOut* m_connection = nullptr;
    std::unique_ptr<NetStreamOut> m_stream;
    IRPCHandler* m_owner = nullptr;
    uint32_t m_state = kNew;
    bool m_connectStarted = false;
};

} // namespace RTMP
