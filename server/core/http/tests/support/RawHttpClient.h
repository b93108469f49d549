#pragma once
// A blocking loopback HTTP client for tests: sends raw bytes (whole or in pieces) and reads what
// the server answers until it closes the connection or the time is up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace HTTPTest {

class RawHttpClient {
public:
    ~RawHttpClient() { Close(); }

    bool Connect(uint16_t port, const char* address = "127.0.0.1")
    {
        Close();
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        inet_pton(AF_INET, address, &peer.sin_addr);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    }
    bool Send(const std::string& bytes)
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything received until the server closed (closed = true) or the time ran out; a time of
    // 0 takes what has arrived without waiting.
    std::string ReadAll(int timeoutMs, bool* closed = nullptr)
    {
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool ended = false;
        while (!ended) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            // Once the time is up, only what has arrived already.
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, std::max(left, 0)) <= 0) break;
            char block[65536];
            ssize_t n = ::recv(m_fd, block, sizeof block, 0);
            if (n <= 0) ended = true;
            else text.append(block, static_cast<size_t>(n));
        }
        if (closed != nullptr) *closed = ended;
        return text;
    }
    void Close()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Open descriptors of a process.
inline int OpenDescriptors(pid_t pid = getpid())
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace HTTPTest
