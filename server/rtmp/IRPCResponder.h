#pragma once
// What an outgoing connection and its client streams report to the object that asked for them.
#include <cstdint>

namespace RTMP {

class MCommand;
class NetConnOut;
class PPacket;

class IRPCResponder {
public:
    virtual ~IRPCResponder() = default;
    // The socket connection's result code; its answer decides whether a failed connect is tried
    // again (0) or the connection closes.
    virtual int OnConnectEvent(int value) = 0;
    virtual void OnCommand(MCommand& command) = 0;
    virtual void OnMedia(const PPacket& packet) = 0;
    // A user control event of a client stream.
    virtual void OnStreamEvent(uint32_t event) = 0;
    virtual void OnConnectionClosed(NetConnOut* connection) = 0;
};

} // namespace RTMP
