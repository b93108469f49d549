/*
 * Opens one TCP connection to a named host or the loopback, then sends, receives and closes on its
 * descriptor. connect tries addresses through connectTo until one answers, then applies the send
 * buffer size and the send timeout. m_fd is the state the methods share: -1 means closed, and
 * calls on a closed socket fail or do nothing without reaching the system.
 */
#include "publish/rtmpclient/TCSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace rtmpclient {

bool IsIPv6Enabled() {
  static const bool enabled = [] {
    // The file holds 0 while IPv6 is on. When no number can be read from it, opening a trial
    // socket decides.
    std::ifstream disabled("/proc/sys/net/ipv6/conf/all/disable_ipv6");
    int value = 0;
    if (disabled >> value) return value == 0;
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }();
  return enabled;
}

bool TCSocket::connectTo(int family, const void* address, unsigned length) {
  close();
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, static_cast<const sockaddr*>(address), length) != 0) {
    ::close(fd);
    return false;
  }
  // Stored after the connect has succeeded, so a failed attempt leaves the socket closed.
  m_fd = fd;
  return true;
}

bool TCSocket::connect(const char* host, int port) {
  bool connected = false;
  if (host && *host && std::strcmp(host, "localhost") != 0) {
    addrinfo hints{};
    addrinfo* found = nullptr;
    if (getaddrinfo(host, std::to_string(port).c_str(), &hints, &found) != 0) return false;
    for (addrinfo* a = found; a && !connected; a = a->ai_next) {
      // With zeroed hints the resolver can list one address once per socket type; without this
      // test a refused address would be tried again.
      if (a->ai_socktype != 0 && a->ai_socktype != SOCK_STREAM) continue;
      connected = connectTo(a->ai_family, a->ai_addr, a->ai_addrlen);
    }
    freeaddrinfo(found);
  } else {
    if (IsIPv6Enabled()) {
      sockaddr_in6 v6{};
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(uint16_t(port));
      v6.sin6_addr = in6addr_loopback;
      connected = connectTo(AF_INET6, &v6, sizeof v6);
    }
    if (!connected) {
      sockaddr_in v4{};
      v4.sin_family = AF_INET;
      v4.sin_port = htons(uint16_t(port));
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connected = connectTo(AF_INET, &v4, sizeof v4);
    }
  }
  if (!connected) return false;
  setSendBufferSize(kSendBufferSize);
  // Limits how long a send blocks when the peer stops reading. send may then return fewer bytes
  // than it was given, or -1.
  timeval timeout{kSendTimeoutSeconds, 0};
  if (setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) std::printf("%s\n", std::strerror(errno));
  return true;
}

int TCSocket::send(const uint8_t* bytes, int length) {
  if (m_fd < 0) return -1;
  const ssize_t n = ::send(m_fd, bytes, size_t(length), MSG_NOSIGNAL);
  return n < 0 ? -1 : int(n);
}

int TCSocket::receive(uint8_t* buffer, int length) {
  if (m_fd < 0) return -1;
  ssize_t n;
  // A signal can interrupt the wait before data arrives, which is no connection error, so the call
  // is repeated.
  do {
    n = ::recv(m_fd, buffer, size_t(length), 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : int(n);
}

bool TCSocket::setSendBufferSize(int size) {
  return m_fd >= 0 && setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0;
}

int TCSocket::sendBufferSize() const {
  int size = 0;
  socklen_t length = sizeof size;
  if (m_fd < 0 || getsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) return 0;
  return size;
}

void TCSocket::shutdown() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

void TCSocket::close() {
  // The exchange hands the descriptor to one caller, so two threads closing together cannot close
  // a number the system has already given out again.
  const int fd = m_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace rtmpclient
