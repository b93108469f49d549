#pragma once
// The manager of the process's IRD client connections, observed by the connector.
#include "IRDConnMgrBase.h"

namespace IRD {

class IEventHandler;
class IRDConnOut;

class IRDConnOutMgr : public IRDConnMgrBase {
public:
    // The client's head is its connect, which retries until the server is there: no head limit.
    explicit IRDConnOutMgr(IEventHandler* observer) : IRDConnMgrBase("IRD::IRDConnOutMgr", 0), m_observer(observer) {}
    // Null when no connection can be had.
    IRDConnOut* CreateConnection();

protected:
    void Notify(uint32_t activeCount) override;
    void OnEnded(ServerConn::Connection* connection) override;

private:
    IEventHandler* m_observer;
};

} // namespace IRD
