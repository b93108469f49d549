/*
 * Asks statvfs about the folder and multiplies its available blocks by the fragment size, the unit
 * those blocks are counted in.
 */
#include "platform/win32/DiskFreeSpace.h"

#include <sys/statvfs.h>

#include "platform/win32/WideString.h"

BOOL GetFolderFreeBytes(LPCWSTR folder, uint64_t* freeBytes) {
  if (folder == nullptr || freeBytes == nullptr) return FALSE;
  struct statvfs volume {};
  if (statvfs(Utf16ToUtf8(folder).c_str(), &volume) != 0) return FALSE;
  *freeBytes = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
  return TRUE;
}
