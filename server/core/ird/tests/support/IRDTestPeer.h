#pragma once
// A blocking IRD client for tests: the client handshake over a loopback socket, then messages
// framed, encrypted and sent as they are given, and the server's messages read back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NWMP/NWBuffer.h"

#include "IRDChunkHandler.h"
#include "IRDHandshake.h"
#include "IRDMQueue.h"
#include "IRDPacket.h"
#include "IRDParser.h"

namespace IRD {
class IRDMCmd;
class IRDMsg;
}

namespace IRDTest {

struct Message {
    IRD::IRDHeader header;
    std::vector<uint8_t> payload;
};

class IRDTestPeer : public IRD::IRDChunkHandler {
public:
    IRDTestPeer() = default;
    ~IRDTestPeer() override;

    // Connects and runs the client handshake; false when either fails.
    bool Connect(uint16_t port);
    bool Send(IRD::IRDMsg& message);
    // Frames the payload as a message of the header (its length is the payload's).
    bool SendPayload(const IRD::IRDHeader& header, const std::vector<uint8_t>& payload);
    // Bytes as they are, encrypted for the chunk stream.
    bool SendRaw(const std::vector<uint8_t>& bytes);
    // The next message of the type (others are kept), within the time; false on time-out or close.
    bool Wait(uint8_t type, Message& message, uint32_t milliseconds = 5000);
    // The next command message decoded; null on time-out, close or a payload that does not decode.
    std::unique_ptr<IRD::IRDMCmd> WaitCommand(uint32_t milliseconds = 5000);
    // True once the server has closed the connection (waiting up to the time).
    bool WaitClosed(uint32_t milliseconds = 5000);
    void Close();

    int OnChunk(const IRD::IRDHeader& header, uint32_t piece, const uint8_t* bytes, uint32_t length) override;

private:
    bool SendAll(const void* bytes, size_t length);
    bool ReceiveExactly(uint8_t* bytes, size_t length);
    // Reads what arrives within the time into the parser; false when the peer closed.
    bool Pump(uint32_t milliseconds);

    int m_fd = -1;
    bool m_closed = false;
    IRD::Handshake m_handshake;
    IRD::IRDMQueue m_queue;
    IRD::IRDParser m_parser{this};
    NW::NWBuffer m_received;
    std::vector<uint8_t> m_current;
    std::vector<Message> m_messages;
};

} // namespace IRDTest
