/*
 * Listens on a loopback port picked by the system and copies bytes both ways between each client
 * and a fresh connection to the target. The constructor starts one accept thread, which in turn
 * starts a thread for each pair of sockets. Once a pair is in m_open, Cut and Relay only shut its
 * descriptors down; the accept thread closes them after all relay threads have ended, so a
 * descriptor number cannot be reused while a thread still polls it.
 */
#pragma once
// A TCP relay on the loopback between two server processes, so that a test can cut the
// connections between them while both keep running: every accepted connection is relayed to
// the target port until Cut closes all of them (new ones are accepted again).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace CoreTest {

class TcpRelay {
public:
    // If the listener cannot be set up, no thread starts and Port() stays 0, which a test can
    // check.
    explicit TcpRelay(uint16_t target) : m_target(target)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 asks the system for a free port; getsockname then reads back which one it chose.
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(m_listener, 8) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_threads.emplace_back([this] { AcceptLoop(); });
    }
    ~TcpRelay()
    {
        m_stop = true;
        // Joined before the listener is closed, because AcceptLoop still polls it until it sees
        // m_stop.
        for (std::thread& thread : m_threads) thread.join();
        Cut();
        close(m_listener);
    }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    uint16_t Port() const { return m_port; }
    // Connections accepted so far.
    int Accepted() const { return m_accepted; }
    // Closes every relayed connection, as a broken network would.
    void Cut()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Shutting down wakes the poll in Relay, where recv then reports the end and the thread
        // finishes by itself.
        for (int fd : m_open) shutdown(fd, SHUT_RDWR);
    }

private:
    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    void AcceptLoop()
    {
        std::vector<std::thread> relays;
        while (!m_stop) {
            pollfd ready{m_listener, POLLIN, 0};
            // The wait ends after 20 ms at the latest, so that m_stop is noticed without a new
            // connection.
            if (poll(&ready, 1, 20) <= 0) continue;
            int client = accept(m_listener, nullptr, nullptr);
            if (client < 0) continue;
            int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = Loopback(m_target);
            // When the target does not answer, the client is dropped and not counted in
            // m_accepted.
            if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(client);
                close(server);
                continue;
            }
            ++m_accepted;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_open.insert(m_open.end(), {client, server});
            }
            relays.emplace_back([this, client, server] { Relay(client, server); });
        }
        // Relay threads use the descriptors up to their last step, so they end before the
        // descriptors are closed.
        for (std::thread& relay : relays) relay.join();
        std::lock_guard<std::mutex> hold(m_lock);
        for (int fd : m_open) close(fd);
        m_open.clear();
    }
    // Both directions on one thread until either side ends.
    void Relay(int a, int b)
    {
        char buffer[16384];
        while (!m_stop) {
            pollfd ready[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (poll(ready, 2, 20) <= 0) continue;
            for (int side = 0; side < 2; ++side) {
                // Hang-up and error flags count as well as data: recv then returns 0 or less and
                // ends the pair.
                if (ready[side].revents == 0) continue;
                ssize_t got = recv(ready[side].fd, buffer, sizeof buffer, 0);
                // A short send also ends the pair, since the rest of the buffer would be lost.
                // MSG_NOSIGNAL keeps a closed peer from killing the test process with SIGPIPE.
                if (got <= 0 || send(ready[1 - side].fd, buffer, size_t(got), MSG_NOSIGNAL) != got) {
                    shutdown(a, SHUT_RDWR);
                    shutdown(b, SHUT_RDWR);
                    return;
                }
            }
        }
    }

    const uint16_t m_target;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::mutex m_lock;
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
};

} // namespace CoreTest
