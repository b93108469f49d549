/*
 * Starts and ends child processes, and tells when they listen, by way of fork, waitpid and /proc.
 * m_pid is the one piece of state: positive while a child is not yet reaped, and back to -1 as
 * soon as a method reaps it, so that no signal goes to a process id the kernel has reused. A test
 * usually picks a port, starts the program, waits for its listener and stops it.
 */
#include "publish/testsupport/PeerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace publishtest {

// True only means that the fork worked: a failed chdir or exec shows later, as exit status 126 or
// 127 from wait.
bool PeerProcess::start(const std::vector<std::string>& argv, const std::string& folder, const std::string& logFile) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // _exit, not exit: the child must not run the test program's exit handlers or flush the stdio
    // buffers it inherited.
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  m_pid = pid;
  return true;
}

// Checks at least once, even with a timeout of 0, then every 10 ms. Death by a signal gives 128
// plus its number, so SIGTERM (15) gives 143; -1 means no child or one still running.
int PeerProcess::wait(int timeoutMs) {
  if (m_pid <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

// Reaps a child that has ended and drops its exit status, so a later wait returns -1.
bool PeerProcess::running() {
  if (m_pid <= 0) return false;
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_pid = -1;
    return false;
  }
  return true;
}

void PeerProcess::stop() {
  if (m_pid <= 0) return;
  const pid_t pid = m_pid;
  kill(pid, SIGTERM);
  // A positive m_pid here means the second passed without the child being reaped.
  if (wait(1000) == -1 && m_pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    m_pid = -1;
  }
}

// Taken at random below the kernel's ephemeral range, so the client sockets of tests running
// alongside never land on it, and never the same port twice in one process.
int FreeLoopbackPort() {
  static std::mutex lock;
  static std::set<int> given;
  // Process id and clock both go into the seed, so that test programs started together draw
  // different ports.
  static std::mt19937 random(static_cast<uint32_t>(getpid()) * 2654435761u ^
                             static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::lock_guard<std::mutex> hold(lock);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int port = std::uniform_int_distribution<int>(20000, 32767)(random);
    if (given.count(port) != 0) continue;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Binding to every address also fails when the port is taken on just one of them. After the
    // close below the port is free for anyone, so another process can still take it before the
    // caller does.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) {
      given.insert(port);
      return port;
    }
  }
  return -1;
}

// Each try makes a new connection and closes it at once; the server sees a client that sends
// nothing.
bool WaitForListener(int port, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

namespace {

// The "socket:[inode]" names of the sockets listening on port.
std::set<std::string> ListeningSockets(int port) {
  std::set<std::string> sockets;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const size_t colon = local.rfind(':');
      if (state == "0A" && colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
        sockets.insert("socket:[" + inode + "]");
    }
  }
  return sockets;
}

// Looks at the descriptors of this one process, so a socket held only by its child does not count.
// An unreadable fd folder gives false.
bool HoldsOneOf(pid_t pid, const std::set<std::string>& sockets) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (sockets.count(std::filesystem::read_symlink(entry.path(), error).string()) != 0) return true;
  return false;
}

}  // namespace

bool WaitForOwnListener(PeerProcess& process, int port, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    if (!process.running()) return false;
    // The connect check gets the whole timeoutMs again, so the call can last nearly twice as long.
    if (HoldsOneOf(process.pid(), ListeningSockets(port))) return WaitForListener(port, timeoutMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// The exit status is not returned; callers that need it append "echo rc=$?". A failed popen gives
// an empty string.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::string MakeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data())) return std::string();
  return pattern;
}

void RemoveFolder(const std::string& folder) {
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

}  // namespace publishtest
