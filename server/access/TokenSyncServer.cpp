/*
 * Keeps core servers supplied with playback tokens. A "000" with the right service token puts the
 * connection into m_accepted and brings it the table; from then on BroadcastToken reaches it, and
 * "002" asks for the table again. m_lock guards the service token and the accepted set.
 */
#include "TokenSyncServer.h"

#include "NWMP/NWBuffer.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTime.h"

#include "IRDConnBase.h"
#include "IRDFString.h"
#include "IRDMCmd.h"
#include "IRDStatus.h"
#include "TokenRecord.h"
#include "TokenTable.h"

using namespace NW;

int TokenSyncServer::Start(NWTaskMgr* taskMgrB, NWTaskMgr* taskMgrA, NWTimerMgr* timerMgr, NWIOManager* ioManager,
                           NWRateScheduler* rateScheduler, const std::string& serviceToken, bool ipv6)
{
    {
        NWMutexLock hold(m_lock);
        // A token of 300 characters is kept as its first 259. The block releases the lock before
        // the server is set up.
        m_serviceToken = serviceToken.substr(0, kMaxServiceToken);
    }
    if (serviceToken.empty())
        nw_log_error(__FILE__, __LINE__, "TokenSyncServer::Start",
                     "MediaAccessServerToken is empty: no core server is accepted and no token is pushed");
    return InitShared(taskMgrB, taskMgrA, timerMgr, ioManager, rateScheduler, ipv6, this);
}

bool TokenSyncServer::SendTable(IRD::IRDConnBase* connection, bool resync)
{
    NWBuffer records;
    // Count and bytes come from one locked pass over the table, so they agree. The table's lock is
    // taken inside m_lock here; taking the two in the opposite order elsewhere could deadlock.
    uint32_t count = TokenTable::Get().WriteAll(records, static_cast<uint32_t>(nw_time()));
    if (count == 0) return false;
    std::string bytes(records.GetReadable(), '\0');
    records.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    IRD::IRDMCmd list;
    list.SetName("005");
    if (resync) list.AddArgString("001", "003");
    list.AddArgNumber("007", count);
    list.AddArgBytes("006", bytes.data(), static_cast<uint32_t>(bytes.size()));
    connection->Send(list);
    return true;
}

void TokenSyncServer::OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase* connection)
{
    NWMutexLock hold(m_lock);
    std::string name = command.GetName();
    if (name == "000") {
        const IRD::IRDFVar* offered = command.GetCommandMember("006");
        if (offered == nullptr) return;
        // An argument that is not a string gives null here and is refused like a wrong token.
        const auto* text = dynamic_cast<const IRD::IRDFString*>(offered);
        // Case-sensitive, in constant time; an empty service token admits nobody.
        bool good = text != nullptr && !m_serviceToken.empty() && IRD::SecretEquals(text->m_text, m_serviceToken);
        IRD::IRDMCmd reply;
        reply.SetName(good ? "_result" : "_error");
        reply.SetTransactionId(command.GetTransactionId());
        reply.AddArgString("001", good ? IRD::kConnectSuccess : IRD::kConnectWrongToken);
        connection->Send(reply);
        if (!good) {
            connection->Close();
            return;
        }
        // Accepting and sending the table happen under one hold of the lock, so no broadcast falls
        // between them. An empty table sends nothing after "_result".
        m_accepted.insert(connection);
        SendTable(connection, false);
    } else if (name == "002" && m_accepted.count(connection) != 0) {
        // Accepted connections alone get here. If there are no tokens, the client gets "_error"
        // with "004" and is disconnected.
        if (SendTable(connection, true)) return;
        IRD::IRDMCmd reply;
        reply.SetName("_error");
        reply.SetTransactionId(command.GetTransactionId());
        reply.AddArgString("001", "004");
        connection->Send(reply);
        connection->Close();
    }
}

void TokenSyncServer::OnClosed(IRD::IRDConnBase* connection)
{
    NWMutexLock hold(m_lock);
    m_accepted.erase(connection);
}

void TokenSyncServer::BroadcastToken(const TokenRecord& record)
{
    IRD::IRDMCmd push;
    push.SetName("008");
    push.AddArgString("006", record.m_token);
    push.AddArgNumber("009", record.m_duration);
    // -1 (no limit) travels as 4294967295.
    push.AddArgNumber("010", static_cast<uint32_t>(record.m_limit));
    push.AddArgString("011", record.m_application);
    NWMutexLock hold(m_lock);
    // OnClosed needs the same lock, so the set can't change during the loop.
    for (IRD::IRDConnBase* connection : m_accepted) connection->Send(push);
}

size_t TokenSyncServer::AcceptedCount()
{
    NWMutexLock hold(m_lock);
    return m_accepted.size();
}
