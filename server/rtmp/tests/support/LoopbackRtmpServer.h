#pragma once
// A one-connection RTMP listener on 127.0.0.1 for tests with outside peers: it runs the server
// handshake, parses chunks until the first command message has arrived, decodes it and closes.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Handshake.h"
#include "MCommand.h"

namespace RTMPTest {

class LoopbackRtmpServer {
public:
    LoopbackRtmpServer();
    ~LoopbackRtmpServer();

    // Listens on an ephemeral port and serves one connection on a thread; the port, 0 on failure.
    uint16_t Start(int timeoutMs);
    // Waits for the thread to finish; true when a command message was decoded.
    bool Join();

    int m_handshakeResult = -1;
    uint8_t m_clientVersion = 0;
    bool m_signed = false;
    bool m_encrypted = false;
    std::unique_ptr<RTMP::MCommand> m_command;
    std::string m_failure;

private:
    void Serve(int timeoutMs);

    int m_listener = -1;
    std::thread m_thread;
};

} // namespace RTMPTest
