/*
 * Builds the path from the system's common data folder, two fixed subfolders and the name, making
 * the subfolders on request. The file itself is not created or checked.
 */
#include "vendarocmd/CommonDataFile.h"

#include <filesystem>

#include "platform/win32/ShellFolder.h"
#include "platform/win32/WideString.h"

namespace fs = std::filesystem;

void GetCommonDataFilePath(const std::u16string& name, bool create, std::u16string& path) {
  WCHAR common[MAX_PATH] = {};
  path.clear();
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, common)))
    return;
  fs::path folder = fs::path(Utf16ToUtf8(common));
  for (const char* part : {"Quenmark", "Lumivex 3.1"}) {
    // create_directory returns true only for a folder it has just made, so the permissions of an
    // existing one stay as they are.
    folder /= part;
    std::error_code ec;
    // Others may read the folder, never add or replace a file in it.
    if (create && fs::create_directory(folder, ec))
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec, ec);
  }
  path = Utf8ToUtf16((folder / Utf16ToUtf8(name)).string());
}
