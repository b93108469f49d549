#pragma once
// An accepted IRD connection: the server handshake, commands sent on the server's behalf, and a
// ping when the idle limit passes.
#include "NWMP/NWFixedAlloc.h"

#include "IRDConnBase.h"

namespace IRD {

class IRDConn : public IRDConnBase, public NW::NWPooled<IRDConn, 64> {
public:
    enum OwnEvent : uint32_t { kEvSend = 10 };

    explicit IRDConn(IRDConnMgrBase* manager) : IRDConnBase(manager) {}

protected:
    const char* ClassName() const override { return "IRD::IRDConn"; }
    uint32_t SendEventType() const override { return kEvSend; }
    void OnStarted() override;
    void OnIdleLimit() override;
    bool OnOwnEvent(uint32_t, NW::NWEvent*) override { return false; }
    void OnHandshakeReceived() override;
    void OnHandshakeSent() override;
    bool ChecksAddressMessages() const override { return true; }

private:
    enum HandshakeStep : uint32_t { kRecvC0 = 1, kRecvC1 = 2, kRecvC2 = 3 };
};

} // namespace IRD
