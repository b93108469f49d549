/*
 * Opens TCP sockets on the IPv4 loopback address, one kind listening and one connected. The caller
 * owns the returned descriptor and closes it; both calls return -1 on failure.
 */
#include "Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace IRDTest {

namespace {

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

int ListenLoopback(uint16_t& port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system pick a free port, so tests do not collide on a fixed one.
    sockaddr_in address = LoopbackAddress(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    // The address still holds port 0 after bind; the chosen port has to be asked for.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int DialLoopback(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace IRDTest
