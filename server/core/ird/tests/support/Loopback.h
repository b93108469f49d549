#pragma once
// Plain blocking loopback sockets for tests.
#include <cstdint>

namespace IRDTest {

// A listening socket on an ephemeral loopback port, which goes to port.
int ListenLoopback(uint16_t& port);
// A socket connected to the loopback port, or -1.
int DialLoopback(uint16_t port);

} // namespace IRDTest
