/*
 * Plays the client end of a connection with blocking calls. Connect must succeed first, because
 * its handshake sets up m_handshake, which then encrypts what SendRaw sends and decrypts what Pump
 * receives. Outgoing messages become a packet, are cut into pieces by m_queue and leave through
 * SendRaw. Incoming bytes go from Pump through m_received and m_parser to OnChunk, which collects
 * whole messages in m_messages for Wait. No thread reads in the background, so data is taken from
 * the socket only while one of the waiting calls runs.
 */
#include "IRDTestPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "IRDMCmd.h"
#include "IRDMsg.h"
#include "Loopback.h"

namespace IRDTest {

IRDTestPeer::~IRDTestPeer() { Close(); }

void IRDTestPeer::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    // Marks the socket as closed, so the destructor after an explicit Close does not close a
    // descriptor number that may be in use again.
    m_fd = -1;
}

bool IRDTestPeer::SendAll(const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return; otherwise SIGPIPE could end the test process.
        ssize_t n = send(m_fd, p, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool IRDTestPeer::ReceiveExactly(uint8_t* bytes, size_t length)
{
    size_t got = 0;
    while (got < length) {
        pollfd ready{m_fd, POLLIN, 0};
        // The five seconds apply to each wait for more data, not to the whole block.
        if (poll(&ready, 1, 5000) != 1)
            return false;
        ssize_t n = recv(m_fd, bytes + got, length - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool IRDTestPeer::Connect(uint16_t port)
{
    m_fd = DialLoopback(port);
    if (m_fd < 0)
        return false;
    NW::NWBuffer buffer;
    if (m_handshake.MakeC0C1(buffer) != 0)
        return false;
    std::vector<uint8_t> block(buffer.GetReadable());
    buffer.Read(block.data(), static_cast<uint32_t>(block.size()));
    if (!SendAll(block.data(), block.size()))
        return false;
    // One byte for S0 and a block each for S1 and S2. Exactly this much is read, so chunk data
    // that follows at once stays in the socket for Pump.
    std::vector<uint8_t> answer(1 + 2 * IRD::Handshake::kBlockSize);
    if (!ReceiveExactly(answer.data(), answer.size()))
        return false;
    buffer.Reset(1);
    buffer.Write(answer.data(), static_cast<uint32_t>(answer.size()));
    // MakeC2FromS1S2 leaves the reply in the same buffer, so what is readable afterwards is what
    // gets sent.
    if (m_handshake.ParseS0(buffer) != 0 || m_handshake.MakeC2FromS1S2(buffer) != 0)
        return false;
    block.resize(buffer.GetReadable());
    buffer.Read(block.data(), static_cast<uint32_t>(block.size()));
    return SendAll(block.data(), block.size());
}

bool IRDTestPeer::Send(IRD::IRDMsg& message)
{
    IRD::IRDPacket packet;
    if (!message.Encode(packet))
        return false;
    std::vector<uint8_t> payload(packet.m_payload.GetReadable());
    packet.m_payload.Read(payload.data(), static_cast<uint32_t>(payload.size()));
    return SendPayload(packet.m_header, payload);
}

bool IRDTestPeer::SendPayload(const IRD::IRDHeader& header, const std::vector<uint8_t>& payload)
{
    NW::NWBuffer buffer;
    buffer.Write(payload.data(), static_cast<uint32_t>(payload.size()));
    m_queue.Enqueue(header, buffer);
    std::vector<uint8_t> wire;
    // PopFront hands over ownership, so each item is deleted here. The pieces are joined in queue
    // order and encrypted together.
    while (IRD::IRDMItem* item = m_queue.PopFront()) {
        size_t at = wire.size();
        wire.resize(at + item->m_buffer.GetReadable());
        item->m_buffer.Read(wire.data() + at, static_cast<uint32_t>(wire.size() - at));
        delete item;
    }
    return SendRaw(wire);
}

// Encrypts a copy, so the caller's bytes stay plain; the result has the same length as the input.
bool IRDTestPeer::SendRaw(const std::vector<uint8_t>& bytes)
{
    NW::NWBuffer buffer;
    buffer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    m_handshake.EncryptOutgoing(buffer);
    std::vector<uint8_t> wire(bytes.size());
    buffer.Read(wire.data(), static_cast<uint32_t>(wire.size()));
    return SendAll(wire.data(), wire.size());
}

int IRDTestPeer::OnChunk(const IRD::IRDHeader& header, uint32_t piece, const uint8_t* bytes, uint32_t length)
{
    // A first piece drops whatever was collected before, and middle pieces only append. kFirst, a
    // middle piece and kLast thus give one message, and kWhole gives one by itself.
    if (piece == kWhole || piece == kFirst)
        m_current.clear();
    m_current.insert(m_current.end(), bytes, bytes + length);
    if (piece == kWhole || piece == kLast)
        m_messages.push_back({header, m_current});
    return 0;
}

bool IRDTestPeer::Pump(uint32_t milliseconds)
{
    if (m_closed || m_fd < 0)
        return false;
    pollfd ready{m_fd, POLLIN, 0};
    // Silence is not a close: a time-out returns true, so the callers go on until their own
    // deadline.
    if (poll(&ready, 1, static_cast<int>(milliseconds)) != 1)
        return true;
    uint8_t bytes[4096];
    ssize_t n = recv(m_fd, bytes, sizeof bytes, 0);
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    NW::NWBuffer buffer;
    buffer.Write(bytes, static_cast<uint32_t>(n));
    m_handshake.DecryptIncoming(buffer);
    uint32_t count = 0;
    // The decrypted bytes are moved to a member buffer, so a chunk cut off by the end of this read
    // can be completed by a later Pump.
    while (const uint8_t* p = buffer.ReadPtr(NW::NWBuffer::kBlockSize, count))
        m_received.Write(p, count);
    m_parser.Parse(m_received);
    return true;
}

bool IRDTestPeer::Wait(uint8_t type, Message& message, uint32_t milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Stored messages are searched before the clock is looked at, so one that has already
        // arrived is found even with a time of 0. The oldest of the type is taken.
        for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
            if (it->header.type == type) {
                message = *it;
                m_messages.erase(it);
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline || !Pump(20))
            return false;
    }
}

std::unique_ptr<IRD::IRDMCmd> IRDTestPeer::WaitCommand(uint32_t milliseconds)
{
    Message message;
    // The message is removed from the store here, even if its payload then fails to decode.
    if (!Wait(IRD::IRDMCmd::kType, message, milliseconds))
        return nullptr;
    IRD::IRDPacket packet;
    packet.m_header = message.header;
    packet.m_payload.Write(message.payload.data(), static_cast<uint32_t>(message.payload.size()));
    auto command = std::make_unique<IRD::IRDMCmd>(false);
    return command->Decode(packet) ? std::move(command) : nullptr;
}

bool IRDTestPeer::WaitClosed(uint32_t milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Messages that arrive while waiting are not lost; Pump stores them for a later Wait.
    while (std::chrono::steady_clock::now() < deadline)
        if (!Pump(20))
            return true;
    return false;
}

} // namespace IRDTest
