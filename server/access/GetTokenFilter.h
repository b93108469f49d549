#pragma once
// The HTTP filter of "/gettoken": checks the service token, stores a new playback token with
// the requested lifetime, use limit and application, and answers it as text, XML or JSON.
#include <string>

#include "NWMP/NWMutex.h"

#include "HTTPFilter.h"

namespace HTTP {
class HTTPMsg;
}

class TokenRecord;
class TokenSyncServer;

class GetTokenFilter : public HTTP::HTTPFilter {
public:
    static constexpr size_t kMaxServiceToken = 259;

    // Token requests are handled one at a time under the service's lock.
    explicit GetTokenFilter(NW::NWMutex& serviceLock) : HTTPFilter("/gettoken"), m_serviceLock(serviceLock) {}

    void SetServiceToken(const char* token);
    // Where every new token is pushed to the core servers (none: not pushed).
    void SetTokenSync(TokenSyncServer* sync);
    // True when the offered token equals the service token ignoring case; an empty service
    // token admits nobody. The comparison takes the same time wherever the texts differ.
    bool Admits(const char* offered) const;
    // Reads duration, limit and application into the request; false when the application name
    // does not fit the wire record.
    static bool ReadArguments(const HTTP::HTTPMsg& request, TokenRecord& record);

    bool Matches(const char* path) override;
    int Handle(HTTP::HTTPMsg& request, NW::NWTask* task, HTTP::HTTPConn* connection) override;
    void OnBody(NW::NWBuffer& received, HTTP::HTTPConn* connection) override;
    void OnEvent(uint32_t, void*, uint32_t, HTTP::HTTPConn*) override {}
    void OnSent(HTTP::HTTPConn* connection) override;
    void OnClosing(HTTP::HTTPConn*) override {}
    void OnClose(HTTP::HTTPConn* connection) override;

private:
    NW::NWMutex& m_serviceLock;
    std::string m_serviceToken;
    TokenSyncServer* m_sync = nullptr;
};
