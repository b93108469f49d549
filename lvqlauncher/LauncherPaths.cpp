#include "lvqlauncher/LauncherPaths.h"

#include <algorithm>
#include <filesystem>

#include "platform/win32/ShellFolder.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/ProgramFolders.h"

namespace {

void CommonFile(const char16_t* name, std::u16string& path) {
  WCHAR folder[MAX_PATH] = {};
  path.clear();
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder))) return;
  path = std::u16string(folder) + u"/Quenmark/Lumivex 3.1/" + name;
}

}  // namespace

void GetOsLaunchFilePath(std::u16string& path) { CommonFile(u"OsLaunch.dat", path); }

void GetInstanceRegistryFilePath(std::u16string& path) { CommonFile(u"lvqsessions.dat", path); }

void GetDefaultProfilePath(std::u16string& path) { GetStartupProfilePath(path, false); }

void GetMyVideosFolder(std::u16string& path) { GetVideoFolder(path); }

std::u16string ResolvePathInFolder(const std::u16string& folder, const std::u16string& path) {
  std::u16string slashed = path;
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  std::filesystem::path full(Utf16ToUtf8(slashed));
  if (full.is_relative()) full = std::filesystem::path(Utf16ToUtf8(folder)) / full;
  return Utf8ToUtf16(full.lexically_normal().string());
}
