/*
 * Runs the current gtest case again in a child process under unshare, and guards fixed ports with
 * lock files for tests that stay in place. An environment variable set on the child's command line
 * tells the copy from the first run.
 */
#include "publish/testsupport/OwnNetwork.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "publish/testsupport/PeerProcess.h"

namespace publishtest {

namespace {
constexpr char kInsideVariable[] = "LV_OWN_NETWORK";
}

bool InOwnNetwork() { return std::getenv(kInsideVariable) != nullptr; }

bool OwnNetworkPossible() { return std::system("unshare -rn true >/dev/null 2>&1") == 0; }

std::string RunThisTestInOwnNetwork() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "no path of the test program\n";
  self[n] = '\0';
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  // The shell gets the program path as $0 and the filter as $1. A new network namespace starts
  // with loopback down, hence the ip link call.
  return CommandOutput(std::string("unshare -rn sh -c 'ip link set lo up && exec env ") + kInsideVariable + "=1 \"$0\" "
                       "--gtest_filter=\"$1\"' '" + self + "' '" + filter + "' 2>&1; echo rc=$?");
}

FixedPortLock::FixedPortLock(int port) {
  const std::string path = "/tmp/lumivex-port-" + std::to_string(port) + ".lock";
  m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Closing the descriptor releases the lock; O_CLOEXEC keeps programs started meanwhile from
  // holding it.
  if (m_fd >= 0) flock(m_fd, LOCK_EX);
}

FixedPortLock::~FixedPortLock() {
  if (m_fd >= 0) close(m_fd);
}

}  // namespace publishtest
