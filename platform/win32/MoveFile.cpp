/*
 * Renames a file under its UTF-8 paths with one renameat2 call and translates a failing errno into
 * a Windows error number.
 */
#include "platform/win32/MoveFile.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "platform/win32/LastError.h"
#include "platform/win32/WideString.h"

namespace {

DWORD ErrorOf(int error) {
  switch (error) {
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY: return ERROR_ACCESS_DENIED;
    default: return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) {
  if (existing == nullptr || newName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string from = Utf16ToUtf8(existing), to = Utf16ToUtf8(newName);
  // RENAME_NOREPLACE makes the kernel refuse an existing target with EEXIST, so no other process
  // can slip a file in between a check and the move.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  SetLastError(ErrorOf(errno));
  return FALSE;
}
