/*
 * Finds the running program through the /proc/self/exe link and copies its path out as UTF-16,
 * using the last error to tell a whole path from a cut one.
 */
#include "platform/win32/ModuleFileName.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/win32/LastError.h"
#include "platform/win32/WideString.h"

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (module || !buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const std::u16string path = Utf8ToUtf16(exe.string());
  // One place is kept for the terminator: with size 5, a path of 9 characters is cut to 4 and 5 is
  // returned.
  const DWORD copied = static_cast<DWORD>(std::min<size_t>(path.size(), size - 1));
  std::copy_n(path.begin(), copied, buffer);
  buffer[copied] = u'\0';
  if (copied < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  SetLastError(ERROR_SUCCESS);
  return copied;
}
