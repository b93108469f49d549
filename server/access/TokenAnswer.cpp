/*
 * Answers one token request: the body is built first because the head must carry its length, then
 * the head goes into the connection's message and m_reply sends both.
 */
#include "TokenAnswer.h"

#include <strings.h>

#include <string>

#include "NWMP/NWTime.h"

#include "HTTPConn.h"
#include "HTTPMsg.h"
#include "HTTPVocabulary.h"

void TokenAnswer::Send(const char* token, const char* format)
{
    std::string body = token;
    const char* type = "text/plain";
    // The format's letter case is ignored, and null or an unknown format leaves the raw token.
    // Tokens are letters and digits, so neither markup needs escaping.
    if (format != nullptr && strcasecmp(format, "xml") == 0) {
        body = std::string("<?xml version =\"1.0\" encoding=\"utf-8\"?><Token>") + token + "</Token>";
        type = "text/xml";
    } else if (format != nullptr && strcasecmp(format, "json") == 0) {
        body = std::string("{\"Token\":\"") + token + "\"}";
        type = "application/json";
    }
    HTTP::HTTPMsg& answer = m_connection->Request();
    // One clock reading serves all three dates, so the answer expires the moment it is made.
    int64_t now = NW::nw_time();
    // "HTTP/1.1 200 " without a phrase, as clients of the service have always read it.
    answer.SetStatus(HTTP::kStatusOK, false);
    answer.WriteStatusLine();
    answer.WriteHeader("Content-Type", type);
    answer.WriteDateHeader("Date", now);
    answer.WriteDateHeader("Expires", now);
    answer.WriteDateHeader("Last-Modified", now);
    // The whole line stands in the name argument, with null for the value.
    answer.WriteHeader("Pragma: no-cache", nullptr);
    answer.WriteHeader("Cache-Control: no-cache", nullptr);
    answer.WriteHeader("Server: QRZAS", nullptr);
    answer.WriteNumberHeader("Content-Length", static_cast<int64_t>(body.size()));
    answer.EndHeaders();
    m_reply.Send(m_connection, answer.Response(), body);
}
