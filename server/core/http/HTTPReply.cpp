/*
 * Steps a two-part answer forward from OnSent, with m_state telling which part has just gone.
 */
#include "HTTPReply.h"

#include "NWMP/NWBuffer.h"

#include "HTTPConn.h"

namespace HTTP {

void HTTPReply::Send(HTTPConn* connection, NW::NWBuffer& head, const std::string& body)
{
    m_body = body;
    // Moved on before Send, so an OnSent during that call would already see the right state.
    m_state = kHeadQueued;
    connection->Send(head);
}

void HTTPReply::OnSent(HTTPConn* connection)
{
    if (m_state == kHeadQueued && !m_body.empty()) {
        NW::NWBuffer body;
        body.Write(m_body.data(), static_cast<uint32_t>(m_body.size()));
        m_state = kBodyQueued;
        connection->Send(body);
    } else if (m_state == kHeadQueued || m_state == kBodyQueued) {
        // From here a further OnSent matches neither branch, so Finish is called once per Send.
        m_state = kFinished;
        connection->Finish();
    }
}

} // namespace HTTP
