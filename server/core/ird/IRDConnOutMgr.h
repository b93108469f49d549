#pragma once
// The manager of the process's IRD client connections, observed by the connector.
#include "IRDConnMgrBase.h"

namespace IRD {

class IEventHandler;
class IRDConnOut;

class IRDConnOutMgr : public IRDConnMgrBase {
public:
    explicit IRDConnOutMgr(IEventHandler* observer) : m_observer(observer) {}
    // Null when no connection can be had.
    IRDConnOut* CreateConnection();

protected:
    const char* ClassName() const override { return "IRD::IRDConnOutMgr"; }
    void Notify(uint32_t activeCount) override;
    void OnEnded(IRDConnBase* connection) override;

private:
    IEventHandler* m_observer;
};

} // namespace IRD
