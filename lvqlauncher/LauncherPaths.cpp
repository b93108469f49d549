/*
 * Supplies the starter's file locations by delegating to the shared folder functions, and resolves
 * profile paths by text alone.
 */
#include "lvqlauncher/LauncherPaths.h"

#include <algorithm>
#include <filesystem>

#include "media/framework/ProgramFolders.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/CommonDataFile.h"

void GetOsLaunchFilePath(std::u16string& path) { GetCommonDataFilePath(u"OsLaunch.dat", true, path); }

void GetInstanceRegistryFilePath(std::u16string& path) { GetCommonDataFilePath(u"lvqsessions.dat", true, path); }

void GetDefaultProfilePath(std::u16string& path) { GetStartupProfilePath(path, false); }

void GetMyVideosFolder(std::u16string& path) { GetVideoFolder(path); }

// Works without touching the disk, so the file need not exist and links are not followed:
// "out\sub\..\rec.flv" in "/v" gives "/v/out/rec.flv".
std::u16string ResolvePathInFolder(const std::u16string& folder, const std::u16string& path) {
  std::u16string slashed = path;
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  std::filesystem::path full(Utf16ToUtf8(slashed));
  if (full.is_relative()) full = std::filesystem::path(Utf16ToUtf8(folder)) / full;
  return Utf8ToUtf16(full.lexically_normal().string());
}
