#pragma once
// Fixed ports (1935, 443, 80) belong to whatever else runs on a shared machine. A test that needs
// one runs itself again, alone, in a user and network namespace of its own, where loopback holds
// only what the test starts. Where no namespace can be made, the test runs in place holding the
// port's lock file, which every test and script of the suite that uses the port takes too.
#include <string>

namespace publishtest {

// True in the copy of a test that runs in a network of its own (its loopback up).
bool InOwnNetwork();
// Whether a user and network namespace can be made here.
bool OwnNetworkPossible();
// Runs the current test again in a network of its own; its output, ending "rc=<exit status>\n".
std::string RunThisTestInOwnNetwork();

// Holds /tmp/lumivex-port-<port>.lock (flock) while it lives: waits for others holding it.
class FixedPortLock {
 public:
  explicit FixedPortLock(int port);
  ~FixedPortLock();
  FixedPortLock(const FixedPortLock&) = delete;
  FixedPortLock& operator=(const FixedPortLock&) = delete;

 private:
  int m_fd = -1;
};

}  // namespace publishtest
