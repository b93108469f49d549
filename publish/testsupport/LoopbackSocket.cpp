/*
 * Socket helpers for tests on loopback: open a listener, read a fixed number of bytes while
 * watching a stop flag, and count established connections from the kernel's tables.
 */
#include "publish/testsupport/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace publishtest {

int ListenOnLoopback(int backlog, int* port, int receiveBuffer, const char* loopbackAddress) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  // Set before listen, so that accepted connections inherit the size.
  if (listener >= 0 && receiveBuffer > 0) setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof address;
  // The port is still 0 here, so the kernel picks a free one and getsockname writes it back into
  // address.
  if (listener < 0 || inet_pton(AF_INET, loopbackAddress, &address.sin_addr) != 1 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(listener, backlog) != 0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

bool ReceiveExactly(int fd, uint8_t* to, size_t n, const std::atomic<bool>& stop) {
  while (n > 0 && !stop) {
    pollfd p{fd, POLLIN, 0};
    // The 20 ms limit lets the loop see stop even when no data comes.
    if (poll(&p, 1, 20) <= 0) continue;
    const ssize_t got = recv(fd, to, n, 0);
    if (got <= 0) return false;
    to += got;
    n -= size_t(got);
  }
  // False when stopped early; bytes already read stay in the buffer.
  return n == 0;
}

int EstablishedConnectionsAt(int port) {
  int count = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = local.rfind(':');
      // State 01 is established and the port is hexadecimal: "0100007F:1F90" is 8080. Matching the
      // local end counts a loopback connection once.
      if (colon != std::string::npos && state == "01" && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
        ++count;
    }
  }
  return count;
}

}  // namespace publishtest
