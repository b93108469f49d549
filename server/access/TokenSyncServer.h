#pragma once
// The service's IRD server for core servers: a client that presents the service token receives
// the whole token table at once and afterwards every new token as it is issued.
#include <cstdint>
#include <set>
#include <string>

#include "NWMP/NWMutex.h"

#include "IRDServer.h"

namespace NW {
class NWIOManager;
class NWRateScheduler;
class NWTaskMgr;
class NWTimerMgr;
} // namespace NW

class TokenRecord;

class TokenSyncServer : public IRD::IRDServer {
public:
    static constexpr size_t kMaxServiceToken = 259;
    using IRD::IRDServer::Start;

    // Stores the token and makes the server on the service's runtime; listening starts with
    // IRD::IRDServer::Start. An empty token is refused by every client's "000" (logged here).
    int Start(NW::NWTaskMgr* taskMgrB, NW::NWTaskMgr* taskMgrA, NW::NWTimerMgr* timerMgr, NW::NWIOManager* ioManager,
              NW::NWRateScheduler* rateScheduler, const std::string& serviceToken, bool ipv6);
    // "008" for the record to every accepted connection.
    void BroadcastToken(const TokenRecord& record);
    size_t AcceptedCount();

    int OnStatus(uint32_t, uint32_t, uint32_t) override { return 0; }
    int OnConnectResult(int) override { return 0; }
    void OnConnected(IRD::IRDConnBase*) override {}
    void OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase* connection) override;
    void OnClosed(IRD::IRDConnBase* connection) override;

private:
    // Lock held: "005" with the table (and "001" = "003" when answering "002"); false when the
    // table is empty.
    bool SendTable(IRD::IRDConnBase* connection, bool resync);

    NW::NWMutex m_lock;
    std::string m_serviceToken;
    std::set<IRD::IRDConnBase*> m_accepted;
};
