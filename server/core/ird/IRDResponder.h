#pragma once
// The application side of an IRD endpoint (LiveSync, the media-access checker, the access
// service). Every call runs on the connection's task; implementations guard their own state.
#include <cstdint>

namespace IRD {

class IRDConnBase;
class IRDMCmd;

class IRDResponder {
public:
    enum Status : uint32_t {
        kConnectionCount = 1, // a server's number of connections changed (value: the count)
        kConnected = 2,       // a client handler's connect command was accepted
        kConnectionLost = 6,
    };

    virtual ~IRDResponder() = default;
    virtual int OnStatus(uint32_t kind, uint32_t value, uint32_t extra);
    // 0 once a client connection's TCP connect has completed, before its handshake.
    virtual int OnConnectResult(int code);
    // A client connection finished its handshake.
    virtual void OnConnected(IRDConnBase* connection);
    // A command for this handler; it may reply on the connection.
    virtual void OnCommand(IRDMCmd& command, IRDConnBase* connection);
    // Once per connection; the connection must not be used afterwards.
    virtual void OnClosed(IRDConnBase* connection);
};

} // namespace IRD
