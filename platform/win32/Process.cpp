/*
 * Turns a process id into a handle and the handle back into a program name. OpenProcess probes the
 * id with kill and stores it in a ProcessObject in the shared handle table; GetModuleBaseNameW
 * finds that object again and reads the name from /proc.
 */
#include "platform/win32/Process.h"

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32/KernelObject.h"
#include "platform/win32/LastError.h"
#include "platform/win32/WideString.h"

namespace {

class ProcessObject final : public win32_detail::KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : pid(pid) {}
  // The end of the process is not tracked, so the object never reports itself signalled.
  bool IsSignalled(DWORD) const override { return false; }
  const pid_t pid;
};

std::string ProgramName(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid);
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink(folder + "/exe", ec);
  // An empty result, when comm cannot be read either, becomes ERROR_ACCESS_DENIED in
  // GetModuleBaseNameW.
  if (!ec && !exe.filename().empty()) return exe.filename().string();
  std::ifstream comm(folder + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  // kill() with 0 or a negative id would ask about process groups.
  if (processId == 0 || processId > static_cast<DWORD>(INT_MAX) ||
      (kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return win32_detail::InsertHandle(std::make_shared<ProcessObject>(static_cast<pid_t>(processId)));
}

DWORD GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR baseName, DWORD size) {
  std::shared_ptr<ProcessObject> object;
  {
    // FindHandle needs this lock; the shared_ptr keeps the object alive after it is released, so
    // /proc is read without blocking other handle users.
    std::lock_guard<std::mutex> lock(win32_detail::ObjectLock());
    // The cast gives null for a handle of another kind, which then fails like an unknown one.
    object = std::dynamic_pointer_cast<ProcessObject>(win32_detail::FindHandle(process));
  }
  if (!object || module != nullptr || baseName == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string name = Utf8ToUtf16(ProgramName(object->pid));
  if (name.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  const DWORD copied = static_cast<DWORD>(std::min<std::size_t>(name.size(), size - 1));
  std::copy_n(name.begin(), copied, baseName);
  baseName[copied] = u'\0';
  return copied;
}
