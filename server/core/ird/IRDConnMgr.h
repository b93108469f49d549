#pragma once
// The connection manager of one IRD server: its connections come from its pool, and its handler
// hears the number of connections (status kind 1).
#include "IRDConnMgrBase.h"

namespace IRD {

class IRDConn;
class IRDResponder;

class IRDConnMgr : public IRDConnMgrBase {
public:
    // A peer that has not completed its handshake by then is closed.
    static constexpr uint32_t kHeadLimit = 10;

    explicit IRDConnMgr(IRDResponder* handler) : IRDConnMgrBase("IRD::IRDConnMgr", kHeadLimit), m_handler(handler) {}
    // Null when no connection can be had.
    IRDConn* CreateConnection();

protected:
    void Notify(uint32_t activeCount) override;

private:
    IRDResponder* m_handler;
};

} // namespace IRD
