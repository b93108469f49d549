#pragma once
// Observer of the IRD client connections' manager: the number of active connections, and each
// connection that has ended.
#include <cstdint>

namespace IRD {

class IRDConnBase;

class IEventHandler {
public:
    enum : uint32_t { kConnectionCountChanged = 1 };
    virtual ~IEventHandler() = default;
    virtual int OnEvent(uint32_t code, uint32_t value, uint32_t extra) = 0;
    virtual int OnConnectionEnded(IRDConnBase* connection) = 0;
};

} // namespace IRD
