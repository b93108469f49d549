#pragma once
// Messages posted to a named window of another process. A window is a datagram Unix socket
// named after the window's class in the runtime folder ($XDG_RUNTIME_DIR, else /tmp); a
// message is one datagram of 20 bytes: the message number (32 bits), wparam (64 bits) and
// lparam (64 bits), each little-endian.
#include <cstdint>
#include <string>

namespace NW {

struct NWWindowMessage {
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
};

constexpr uint32_t kWindowMessageSize = 20;

// The socket path of a window class; empty when it does not fit a socket address.
std::string nw_window_socket_path(const char* className);

// The number of a registered message: the same in every process for the same name (ignoring
// case), in the registered range 0xC000 to 0xFFFF.
uint32_t nw_register_window_message(const char* name);

// The sending side: a window of another process, found once by its class name.
class NWWindowLink {
public:
    // True when a window of that class exists now.
    bool Find(const char* className);
    bool IsFound() const { return !m_path.empty(); }
    // Posts without waiting; false when the window is gone or its queue is full.
    bool Post(uint32_t message, uint64_t wparam, int64_t lparam) const;

private:
    std::string m_path;
};

// The receiving side: this process's window of a class.
class NWMessageWindow {
public:
    NWMessageWindow() = default;
    ~NWMessageWindow() { Destroy(); }
    NWMessageWindow(const NWMessageWindow&) = delete;
    NWMessageWindow& operator=(const NWMessageWindow&) = delete;

    // 0; 39 when a window of the class answers in another object or process (it keeps its
    // socket); 34 when the socket cannot be made. A stale socket of the class is replaced.
    int Create(const char* className);
    // The socket, for a loop that waits on it together with other descriptors; -1 when none.
    int GetHandle() const { return m_fd; }
    const std::string& GetPath() const { return m_path; }
    // Waits at most the milliseconds for one message; false on time-out or error.
    bool Receive(NWWindowMessage& message, int milliseconds);
    void Destroy();

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace NW
