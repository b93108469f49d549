/*
 * Builds a lock between processes from flock on a file that the constructor opens. If the name is
 * refused or the open fails, m_fd stays -1 and Wait returns false.
 */
#include "platform/win32/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/win32/ShellFolder.h"
#include "platform/win32/WideString.h"

NamedMutex::NamedMutex(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string::npos) return;
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder))) return;
  const std::string path = Utf16ToUtf8(folder) + "/" + Utf16ToUtf8(name);
  m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

NamedMutex::~NamedMutex() {
  Release();
  if (m_fd >= 0) close(m_fd);
}

bool NamedMutex::Wait() {
  if (m_fd < 0) return false;
  // Waits do not nest: a second one returns at once, and a single Release gives the lock up.
  if (m_held) return true;
  while (flock(m_fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  m_held = true;
  return true;
}

void NamedMutex::Release() {
  if (m_fd >= 0 && m_held) flock(m_fd, LOCK_UN);
  m_held = false;
}
