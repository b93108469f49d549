#pragma once
// Observer of the RTMP server: event 1 carries the number of live connections.
#include <cstdint>

namespace RTMP {

class IEventHandler {
public:
    enum : uint32_t { kConnectionCountChanged = 1 };
    virtual ~IEventHandler() = default;
    virtual int OnEvent(uint32_t code, uint32_t value, uint32_t extra) = 0;
};

} // namespace RTMP
