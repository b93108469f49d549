#pragma once
// An echo server made of the foundation's parts (a runtime, an acceptor and sockets), and
// blocking loopback clients for it. Used by the socket tests and the I/O benchmark.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "NWMP/NWAcceptor.h"
#include "NWMP/NWBuffer.h"
#include "NWMP/NWRuntime.h"
#include "NWMP/NWSocket.h"
#include "NWMP/NWTask.h"

namespace NW::test {

class TestRuntime : public NWRuntime {
public:
    ~TestRuntime() { Stop(); }
};

// Echoes every byte back: one receive, then one send of what arrived, then the next receive.
class EchoConnection {
public:
    EchoConnection(NWSocket* socket, NWTaskMgr* manager, std::atomic<int>* live) : m_live(live)
    {
        socket->AddRef(&m_socket);
        m_task = new NWTask;
        m_task->Bind(manager, 0);
        ++*m_live;
    }

    void Start()
    {
        // Wanted 1: whatever has arrived is echoed at once.
        if (m_socket->Recv(&m_buffer, 1, m_task, &m_recv, 0) != 0) Close();
    }

private:
    static void OnRecv(NWTask*, NWIOContext* record)
    {
        auto* self = static_cast<EchoConnection*>(record->m_context);
        if (self->m_recv.m_result != 0 || self->m_socket->Send(&self->m_buffer, self->m_task, nullptr, &self->m_send) != 0)
            self->Close();
    }
    static void OnSend(NWTask*, NWIOContext* record)
    {
        auto* self = static_cast<EchoConnection*>(record->m_context);
        if (self->m_send.m_result != 0) {
            self->Close();
            return;
        }
        self->m_buffer.Clear();
        self->Start();
    }
    void Close()
    {
        NWSocket::Release(&m_socket);
        NWTask::Release(&m_task);
        --*m_live;
        delete this;
    }

    std::atomic<int>* m_live;
    NWSocket* m_socket = nullptr;
    NWTask* m_task = nullptr;
    NWBuffer m_buffer;
    NWSockIOContext m_recv{NW_EVENT_SOCKET_RECV, &EchoConnection::OnRecv, this};
    NWSockIOContext m_send{NW_EVENT_SOCKET_SEND, &EchoConnection::OnSend, this};
};

class EchoServer {
public:
    // Listens on the loopback address of the family, on a free port.
    explicit EchoServer(bool ipv6, uint32_t intervalMs = 0)
    {
        m_startResult = m_runtime.Start(NWRuntime::kAll, 1, 4);
        if (m_startResult != 0) return;
        m_acceptor = new NWAcceptor;
        m_startResult = m_acceptor->Start(m_runtime.GetTaskMgrA(), m_runtime.GetIOManager(), m_runtime.GetTimerMgr(),
                                          &EchoServer::OnAccept, this, ipv6, intervalMs);
        if (m_startResult != 0) return;
        // Find a free port first: the acceptor listens with address reuse.
        int probe = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_storage address{};
        socklen_t length;
        if (ipv6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            length = sizeof *in6;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&address);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *in;
        }
        bind(probe, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                            : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        close(probe);
        m_startResult = m_acceptor->SetBindAddress(ipv6 ? "::1" : "127.0.0.1", m_port);
    }
    ~EchoServer()
    {
        NWAcceptor::Destroy(&m_acceptor);
    }

    int GetStartResult() const { return m_startResult; }
    uint16_t GetPort() const { return m_port; }
    NWAcceptor* GetAcceptor() const { return m_acceptor; }
    TestRuntime& GetRuntime() { return m_runtime; }
    int LiveConnections() const { return m_live.load(); }
    int AcceptedConnections() const { return m_accepted.load(); }

private:
    static int OnAccept(NWSocket* socket, void* userData)
    {
        auto* self = static_cast<EchoServer*>(userData);
        ++self->m_accepted;
        (new EchoConnection(socket, self->m_runtime.GetTaskMgrB(), &self->m_live))->Start();
        return 1;
    }

    TestRuntime m_runtime;
    NWAcceptor* m_acceptor = nullptr;
    int m_startResult = 0;
    uint16_t m_port = 0;
    std::atomic<int> m_live{0};
    std::atomic<int> m_accepted{0};
};

// A blocking client socket connected to the loopback address; -1 on failure.
inline int ConnectLoopback(bool ipv6, uint16_t port)
{
    int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int result;
    if (ipv6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        in6.sin6_port = htons(port);
        result = connect(fd, reinterpret_cast<sockaddr*>(&in6), sizeof in6);
    } else {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(port);
        result = connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    }
    if (result != 0) {
        close(fd);
        return -1;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// The byte at a position of a client's stream: depends on the client and the position, so a
// byte out of order or from another client shows.
inline uint8_t PatternByte(uint32_t client, uint64_t position)
{
    uint64_t x = (position + 1) * 0x9E3779B97F4A7C15ull ^ (uint64_t(client) << 40);
    x ^= x >> 29;
    return uint8_t(x);
}

inline bool SendAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

inline bool ReceiveAll(int fd, uint8_t* bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = recv(fd, bytes, length, 0);
        if (n <= 0) return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

}  // namespace NW::test
