#pragma once
// Plain sockets for the test servers on the loopback interface.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace publishtest {

// A socket listening on a loopback address (127.0.0.1 unless given) at a free port; -1 when it
// cannot be made. receiveBuffer > 0 sets SO_RCVBUF before listening, so that accepted
// connections advertise a small window.
int ListenOnLoopback(int backlog, int* port, int receiveBuffer = 0, const char* loopbackAddress = "127.0.0.1");
// Reads exactly n bytes, polling so that stop is seen; false when the peer closed or stop came.
bool ReceiveExactly(int fd, uint8_t* to, size_t n, const std::atomic<bool>& stop);
// The established TCP connections whose local port is `port` (a server's accepted ones), as the
// kernel lists them.
int EstablishedConnectionsAt(int port);

}  // namespace publishtest
