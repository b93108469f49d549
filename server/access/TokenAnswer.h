#pragma once
// The answer to one token request, kept in the connection's context cell until it is sent.
#include "NWMP/NWFixedAlloc.h"

#include "HTTPReply.h"

namespace HTTP {
class HTTPConn;
}

class TokenAnswer : public NW::NWPooled<TokenAnswer, 8> {
public:
    explicit TokenAnswer(HTTP::HTTPConn* connection) : m_connection(connection) {}

    // Writes the head for the token in the format ("xml", "json", else the raw token) and sends
    // it; the body follows once the head has gone.
    void Send(const char* token, const char* format);
    void OnSent() { m_reply.OnSent(m_connection); }

private:
    HTTP::HTTPConn* m_connection;
    HTTP::HTTPReply m_reply;
};
