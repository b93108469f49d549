/*
 * Answers whether a path exists by whether stat on its UTF-8 form succeeds.
 */
#include "platform/win32/PathFileExists.h"

#include <sys/stat.h>

#include "platform/win32/WideString.h"

BOOL PathFileExistsW(LPCWSTR path) {
  if (path == nullptr) return FALSE;
  struct stat status {};
  return stat(Utf16ToUtf8(path).c_str(), &status) == 0 ? TRUE : FALSE;
}
