/*
 * Handles a token request from check to answer. Handle compares the offered service token, turns
 * the query arguments into a record, stores it in the token table, hands it to the sync server if
 * one is set, and sends the answer. The answer object stays on the connection as its context until
 * OnClose deletes it. The service lock, owned elsewhere, covers the whole of Handle and both
 * setters.
 */
#include "GetTokenFilter.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <exception>

#include "NWMP/NWBuffer.h"

#include "HTTPConn.h"
#include "HTTPMsg.h"
#include "HTTPVocabulary.h"
#include "TokenAnswer.h"
#include "TokenRecord.h"
#include "TokenSyncServer.h"
#include "TokenTable.h"

namespace {

constexpr uint32_t kMinimumDuration = 5;
constexpr int kRefused = 25;

} // namespace

void GetTokenFilter::SetTokenSync(TokenSyncServer* sync)
{
    // Waits for a Handle in progress, so once a call with null returns, no request is still using
    // the earlier pointer.
    NW::NWMutexLock hold(m_serviceLock);
    m_sync = sync;
}

void GetTokenFilter::SetServiceToken(const char* token)
{
    NW::NWMutexLock hold(m_serviceLock);
    // Null becomes the empty token, which Admits refuses; a longer text keeps its first 259
    // characters.
    m_serviceToken = std::string(token != nullptr ? token : "").substr(0, kMaxServiceToken);
}

// Takes no lock itself; Handle calls it with the service lock held.
bool GetTokenFilter::Admits(const char* offered) const
{
    if (offered == nullptr || m_serviceToken.empty() || std::strlen(offered) != m_serviceToken.size()) return false;
    unsigned difference = 0;
    for (size_t i = 0; i < m_serviceToken.size(); ++i)
        difference |= static_cast<unsigned>(std::tolower(static_cast<unsigned char>(offered[i])) ^
                                            std::tolower(static_cast<unsigned char>(m_serviceToken[i])));
    // Differences are gathered over the full length instead of stopping at the first; 'A' against
    // 'a' adds 0.
    return difference == 0;
}

bool GetTokenFilter::ReadArguments(const HTTP::HTTPMsg& request, TokenRecord& record)
{
    const char* duration = request.GetQueryArg("duration");
    // Compared unsigned: -1 is the longest lifetime, not a short one.
    record.m_duration = duration != nullptr ? static_cast<uint32_t>(HTTP::HTTPMsg::ReadNumber(duration)) : 0;
    // A missing duration or 2 becomes 5, while -1 reads as 4294967295 and stays.
    if (record.m_duration < kMinimumDuration) record.m_duration = kMinimumDuration;
    const char* limit = request.GetQueryArg("limit");
    record.m_limit = limit != nullptr ? static_cast<int32_t>(HTTP::HTTPMsg::ReadNumber(limit)) : -1;
    // An absent limit and a limit of 0 both end up as -1.
    if (record.m_limit == 0) record.m_limit = -1;
    const char* application = request.GetQueryArg("app");
    if (application == nullptr) application = "*";
    if (std::strlen(application) > TokenRecord::kMaxWireApplication) return false;
    record.SetApplication(application);
    return true;
}

bool GetTokenFilter::Matches(const char* path) { return strcasecmp(path, "/gettoken") == 0; }

int GetTokenFilter::Handle(HTTP::HTTPMsg& request, NW::NWTask*, HTTP::HTTPConn* connection)
{
    TokenRecord record;
    NW::NWMutexLock hold(m_serviceLock);
    if (!Admits(request.GetQueryArg("token"))) return kRefused;
    if (!ReadArguments(request, record)) {
        request.SetStatus(HTTP::kStatusBadRequest, true);
        return kRefused;
    }
    if (TokenTable::Get().CreateToken(record) != 0) {
        request.SetStatus(HTTP::kStatusInternalError, true);
        return 1;
    }
    if (m_sync != nullptr) m_sync->BroadcastToken(record);
    TokenAnswer* answer = nullptr;
    try {
        answer = new TokenAnswer(connection);
    } catch (const std::exception&) {
        request.SetStatus(HTTP::kStatusInternalError, true);
        return 1;
    }
    // Set before Send, so that OnSent can find the answer and OnClose can free it.
    connection->SetContext(answer);
    answer->Send(record.m_token, request.GetQueryArg("format"));
    return 0;
}

void GetTokenFilter::OnBody(NW::NWBuffer& received, HTTP::HTTPConn*) { received.Reset(1); }

void GetTokenFilter::OnSent(HTTP::HTTPConn* connection)
{
    if (auto* answer = static_cast<TokenAnswer*>(connection->GetContext())) answer->OnSent();
}

void GetTokenFilter::OnClose(HTTP::HTTPConn* connection)
{
    // Clears the context in the same step, so no pointer to the deleted answer stays on the
    // connection.
    delete static_cast<TokenAnswer*>(connection->SetContext(nullptr));
}
