#pragma once
// A local account of the test's own (useradd; the test runs as root), removed at the end whatever
// happened, and the setpriv words that run a program as it.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class TemporaryUser {
 public:
  explicit TemporaryUser(const std::string& name) : m_name(name) {
    m_made = std::system(("useradd -M -N -s /usr/sbin/nologin " + name).c_str()) == 0;
  }
  ~TemporaryUser() {
    if (m_made) std::system(("userdel " + m_name).c_str());
  }
  TemporaryUser(const TemporaryUser&) = delete;
  TemporaryUser& operator=(const TemporaryUser&) = delete;

  // Whether the test can make one at all.
  static bool Possible() { return geteuid() == 0 && std::system("command -v useradd setpriv > /dev/null") == 0; }
  bool Made() const { return m_made; }
  const std::string& Name() const { return m_name; }
  // Put before a program in a shell line; empty when the account is not there.
  std::string RunAs() const {
    const passwd* account = m_made ? getpwnam(m_name.c_str()) : nullptr;
    if (account == nullptr) return "";
    return "setpriv --reuid=" + std::to_string(account->pw_uid) + " --regid=" + std::to_string(account->pw_gid) +
           " --clear-groups";
  }

 private:
  std::string m_name;
  bool m_made = false;
};
