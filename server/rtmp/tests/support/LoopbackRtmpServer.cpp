/*
 * Plays the server side of one RTMP connection on a worker thread. Start opens the listener and
 * launches Serve, which accepts a client, exchanges the handshake blocks, then decrypts and feeds
 * bytes to a PacketCollector until a command can be decoded. Results go into plain public members
 * without a lock, so a test reads them after Join. The first step that fails ends the
 * conversation, and in most cases leaves its reason in m_failure.
 */
#include "LoopbackRtmpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "AMFContext.h"
#include "MBase.h"
#include "NWMP/NWBuffer.h"
#include "PacketCollector.h"

namespace RTMPTest {

namespace {

using Clock = std::chrono::steady_clock;

// Reads exactly n bytes unless the deadline passes or the peer closes.
bool ReadExactly(int fd, uint8_t* bytes, size_t n, Clock::time_point deadline)
{
    // recv may return fewer bytes than asked, so the loop continues with the rest. The time left
    // is worked out anew in each round, so a peer that sends one byte at a time can't stretch the
    // total wait past the deadline.
    while (n > 0) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            return false;
        ssize_t got = recv(fd, bytes, n, 0);
        if (got <= 0)
            return false;
        bytes += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool SendBuffer(int fd, NW::NWBuffer& buffer)
{
    uint32_t n = 0;
    while (uint8_t* bytes = buffer.ReadPtr(NW::NWBuffer::kBlockSize, n)) {
        while (n > 0) {
            // MSG_NOSIGNAL makes a closed peer show up as a failed send; without it SIGPIPE could
            // end the whole test process. A short send moves the pointer on and repeats.
            ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            n -= static_cast<uint32_t>(sent);
        }
    }
    return true;
}

} // namespace

LoopbackRtmpServer::LoopbackRtmpServer() = default;

LoopbackRtmpServer::~LoopbackRtmpServer()
{
    // The thread polls and accepts on the listener, so it has to finish before the descriptor is
    // closed.
    Join();
    if (m_listener >= 0)
        close(m_listener);
}

uint16_t LoopbackRtmpServer::Start(int timeoutMs)
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free one, and getsockname then writes the chosen port back
    // into this structure for the return value.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 1) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    m_thread = std::thread([this, timeoutMs] { Serve(timeoutMs); });
    return ntohs(address.sin_port);
}

bool LoopbackRtmpServer::Join()
{
    if (m_thread.joinable())
        m_thread.join();
    // Reading m_command is free of a race here, because the join has ended the thread that sets
    // it.
    return m_command != nullptr;
}

void LoopbackRtmpServer::Serve(int timeoutMs)
{
    // One deadline covers the whole conversation: time spent waiting for the connection is no
    // longer available to the handshake or the command.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd p{m_listener, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
        m_failure = "no connection";
        return;
    }
    int fd = accept(m_listener, nullptr, nullptr);
    if (fd < 0) {
        m_failure = "accept failed";
        return;
    }
    RTMP::Handshake handshake;
    NW::NWBuffer buffer;
    uint8_t block[RTMP::Handshake::kBlockSize];
    // Puts the next n handshake bytes into the buffer.
    auto receive = [&](uint32_t n, const char* missing) {
        if (!ReadExactly(fd, block, n, deadline)) {
            m_failure = missing;
            return false;
        }
        buffer.Reset(1);
        buffer.Write(block, n);
        return true;
    };
    // The loop runs once; it exists so that a break from any handshake step still reaches the
    // close of the connection below.
    do {
        if (!receive(1, "no C0") || (m_handshakeResult = handshake.ParseC0(buffer)) != 0)
            break;
        m_clientVersion = handshake.GetVersion();
        // The C1 block goes in and the S1 and S2 reply comes out through the same buffer, which is
        // then sent as it stands.
        if (!receive(sizeof block, "no C1") || (m_handshakeResult = handshake.ServerMakeS1S2(buffer)) != 0 ||
            !SendBuffer(fd, buffer))
            break;
        m_signed = handshake.IsSigned();
        m_encrypted = handshake.IsEncrypted();
        if (!receive(sizeof block, "no C2"))
            break;
        // The C2 result is only recorded for the test; the command is read whatever it says.
        m_handshakeResult = handshake.VerifyC2(buffer);

        PacketCollector collector;
        AMFUtils::AMFContext context;
        while (m_command == nullptr) {
            uint8_t bytes[4096];
            pollfd q{fd, POLLIN, 0};
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0 || poll(&q, 1, left) <= 0) {
                m_failure = "no command before the deadline";
                break;
            }
            ssize_t got = recv(fd, bytes, sizeof bytes, 0);
            if (got <= 0) {
                m_failure = "peer closed before a command";
                break;
            }
            // Every received block passes through here once and in order, before the chunk parser
            // sees it.
            handshake.DecryptBytes(bytes, static_cast<uint32_t>(got));
            if (collector.Feed(bytes, static_cast<uint32_t>(got)) != 0) {
                m_failure = "chunk stream error";
                break;
            }
            for (auto& packet : collector.m_messages) {
                // Types 20 and 17 are the AMF0 and AMF3 command messages; others that come
                // earlier, such as Set Chunk Size, are passed over.
                if (packet->m_header.type != 20 && packet->m_header.type != 17)
                    continue;
                auto command = std::make_unique<RTMP::MCommand>();
                if (RTMP::DecodeMessage(&context, *command, *packet))
                    m_command = std::move(command);
                break;
            }
        }
    } while (false);
    close(fd);
}

} // namespace RTMPTest
