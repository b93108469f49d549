#pragma once
// What the managers of IRD client and server connections add to the shared manager: their
// defaults, connections of the derived manager's class, and the broadcast of a command.
#include <cstdint>

#include "ConnMgrBase.h"

namespace IRD {

class IRDMCmd;

class IRDConnMgrBase : public ServerConn::ConnMgrBase {
public:
    static constexpr uint32_t kCheckPeriodMs = 10000;
    static constexpr uint32_t kDefaultIdleLimit = 3600;
    static constexpr uint32_t kDefaultAgeLimit = 3600000;

    using ConnMgrBase::Init;

    // Posts a clone of the command to every active connection.
    void Broadcast(const IRDMCmd& command);

protected:
    // The head limit: seconds from the start for the peer's handshake, 0 for none.
    IRDConnMgrBase(const char* className, uint32_t headLimit);

    // A connection of the derived manager's class, counted; null when none can be had.
    template <class Kind>
    Kind* NewIRDConnection()
    {
        try {
            return NewConnection<Kind>(this);
        } catch (...) {
            return nullptr;
        }
    }
};

} // namespace IRD
