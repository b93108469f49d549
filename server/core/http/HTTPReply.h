#pragma once
// A small answer sent in two steps: the head, then the body once the head has gone; the
// connection finishes after the body (or after the head when there is none).
#include <cstdint>
#include <string>

namespace NW {
class NWBuffer;
}

namespace HTTP {

class HTTPConn;

class HTTPReply {
public:
    enum State : uint32_t { kNew = 0, kHeadQueued = 1, kBodyQueued = 2, kFinished = 3 };

    // Takes the head's bytes; the body waits for the head's OnSent.
    void Send(HTTPConn* connection, NW::NWBuffer& head, const std::string& body);
    // The filter's OnSent for the connection.
    void OnSent(HTTPConn* connection);
    uint32_t GetState() const { return m_state; }

private:
    std::string m_body;
    uint32_t m_state = kNew;
};

} // namespace HTTP
