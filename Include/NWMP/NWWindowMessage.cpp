/*
 * Passes small fixed-size messages between processes over Unix datagram sockets. Both sides derive
 * the same socket path from the class name: NWMessageWindow binds it and receives, NWWindowLink
 * probes it with Find and then sends to it with Post. The message number, often from
 * nw_register_window_message, needs no exchange because both processes compute it from the name.
 */
#include "NWMP/NWWindowMessage.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace NW {

namespace {

// The path must leave room for its terminator: where sun_path has 108 bytes, 107 characters fit
// and 108 are refused. An empty path fails too, which is how a rejected class name or an unfound
// window is caught.
bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Byte by byte, so the layout does not depend on the host: 0xC001 in 4 bytes is 01 C0 00 00.
void PutLE(uint8_t* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLE(const uint8_t* in, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

} // namespace

std::string nw_window_socket_path(const char* className)
{
    // The name becomes a single file name in the folder, so a slash is refused.
    if (className == nullptr || className[0] == '\0' || std::strchr(className, '/') != nullptr) return {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path = runtime != nullptr && runtime[0] != '\0' ? runtime : "/tmp";
    path += '/';
    path += className;
    sockaddr_un address;
    return MakeAddress(path, address) ? path : std::string();
}

uint32_t nw_register_window_message(const char* name)
{
    if (name == nullptr || name[0] == '\0') return 0;
    uint32_t hash = 2166136261u; // FNV-1a
    for (const char* c = name; *c != '\0'; ++c) {
        hash ^= static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(*c)));
        hash *= 16777619u;
    }
    // The remainder is at most 0x3FFF, so the result ends at 0xFFFF; the 0 for a missing name
    // stays outside the range.
    return 0xC000u + hash % 0x4000u;
}

bool NWWindowLink::Find(const char* className)
{
    // Cleared first, so a failed search leaves IsFound false even after an earlier success.
    m_path.clear();
    std::string path = nw_window_socket_path(className);
    sockaddr_un address;
    if (!MakeAddress(path, address)) return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting succeeds only if a socket is bound there now; a file left by an ended process
    // refuses. Nothing is sent.
    bool listening = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (listening) m_path = path;
    return listening;
}

bool NWWindowLink::Post(uint32_t message, uint64_t wparam, int64_t lparam) const
{
    sockaddr_un address;
    if (!MakeAddress(m_path, address)) return false;
    uint8_t datagram[kWindowMessageSize];
    PutLE(datagram, message, 4);
    PutLE(datagram + 4, wparam, 8);
    PutLE(datagram + 12, static_cast<uint64_t>(lparam), 8);
    // Non-blocking, so a full receive queue makes sendto fail instead of holding up the caller.
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ssize_t sent = sendto(fd, datagram, sizeof datagram, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                          sizeof address);
    close(fd);
    return sent == static_cast<ssize_t>(sizeof datagram);
}

int NWMessageWindow::Create(const char* className)
{
    // Must come before the probe below, or this object's own earlier window of the class would
    // answer it.
    Destroy();
    std::string path = nw_window_socket_path(className);
    sockaddr_un address;
    if (!MakeAddress(path, address)) return 34;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 34;
    // Probe before the unlink: removing the file first would cut off a live window from its
    // senders.
    if (NWWindowLink().Find(className)) {
        close(fd);
        return 39;
    }
    // bind fails on an existing path, so a file that nobody answers on has to go first.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return 34;
    }
    m_fd = fd;
    m_path = path;
    return 0;
}

bool NWMessageWindow::Receive(NWWindowMessage& message, int milliseconds)
{
    if (m_fd < 0) return false;
    pollfd entry{m_fd, POLLIN, 0};
    // A negative time waits without limit, as poll defines it.
    if (poll(&entry, 1, milliseconds) <= 0) return false;
    // One byte more than a message, so a longer datagram shows up as length 21 and is refused
    // instead of being cut to 20 and accepted.
    uint8_t datagram[kWindowMessageSize + 1];
    ssize_t length = recv(m_fd, datagram, sizeof datagram, MSG_DONTWAIT);
    if (length != static_cast<ssize_t>(kWindowMessageSize)) return false;
    message.message = static_cast<uint32_t>(GetLE(datagram, 4));
    message.wparam = GetLE(datagram + 4, 8);
    message.lparam = static_cast<int64_t>(GetLE(datagram + 12, 8));
    return true;
}

// Can be called repeatedly: m_fd guards it, and the path is unlinked only by the object that bound
// it.
void NWMessageWindow::Destroy()
{
    if (m_fd < 0) return;
    close(m_fd);
    unlink(m_path.c_str());
    m_fd = -1;
    m_path.clear();
}

} // namespace NW
