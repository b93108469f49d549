#pragma once
// An outside program started by a test (a server, a player) and stopped by its process id.
#include <sys/types.h>

#include <string>
#include <vector>

namespace publishtest {

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess() { stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts argv[0] (searched in PATH) in folder, with standard output and error to logFile.
  bool start(const std::vector<std::string>& argv, const std::string& folder, const std::string& logFile);
  // SIGTERM, then SIGKILL when it has not ended within a second; waits for it.
  void stop();
  bool running();
  // Waits up to timeoutMs for the process to end by itself; its exit status or -1.
  int wait(int timeoutMs);
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};

// A loopback TCP port nobody listens on at the moment of asking.
int FreeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForListener(int port, int timeoutMs);
// Waits until the process itself listens on TCP port (a connect alone could reach another
// test's server holding the port); false once the process has ended or the time is up.
bool WaitForOwnListener(PeerProcess& process, int port, int timeoutMs);
// Runs a shell command line and returns its standard output.
std::string CommandOutput(const std::string& command);
// A new folder below the temporary folder.
std::string MakeTempFolder(const std::string& prefix);
void RemoveFolder(const std::string& folder);

}  // namespace publishtest
