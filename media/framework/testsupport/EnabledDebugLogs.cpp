/*
 * Switches on logging for the running program through a configuration file beside it, and finds
 * the logs written afterwards. The constructor takes an exclusive file lock before it writes, and
 * the destructor deletes the file before it lets the lock go, so processes sharing the folder take
 * turns.
 */
#include "media/framework/testsupport/EnabledDebugLogs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

namespace lvtest {

namespace fs = std::filesystem;

EnabledDebugLogs::EnabledDebugLogs() : m_program(fs::read_symlink("/proc/self/exe").parent_path()) {
  // Tests of one program run as processes side by side, and the configuration file is shared.
  m_lock = open((m_program / "debuglogs.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Waits until the other process closes its descriptor.
  if (m_lock >= 0) flock(m_lock, LOCK_EX);
  fs::create_directories(m_program / "conf");
  std::ofstream(m_program / "conf" / "config.xml") << "<lumivex_config><logs><enable>true</enable><path>"
                                                   << m_logs.Path().string() << "</path></logs></lumivex_config>\n";
}

EnabledDebugLogs::~EnabledDebugLogs() {
  fs::remove_all(m_program / "conf");
  if (m_lock >= 0) close(m_lock);
}

std::string EnabledDebugLogs::Text(const std::string& tail) const {
  for (const auto& entry : fs::recursive_directory_iterator(m_logs.Path())) {
    const std::string path = entry.path().generic_string();
    // The slash must precede the tail, so "trans.txt" does not match "Mp3trans.txt". The strict
    // size test keeps that index from going below zero.
    if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
        path[path.size() - tail.size() - 1] == '/')
      return ReadWholeFile(entry.path());
  }
  return std::string();
}

}  // namespace lvtest
