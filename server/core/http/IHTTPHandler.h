#pragma once
// The observer of the HTTP connection manager.
#include <cstdint>

namespace HTTP {

class IHTTPHandler {
public:
    virtual ~IHTTPHandler() = default;
    virtual int OnConnectionCount(uint32_t liveConnections) = 0;
    virtual int OnNotify(uint32_t code, uint32_t value) = 0;
};

} // namespace HTTP
