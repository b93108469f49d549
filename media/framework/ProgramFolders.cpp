/*
 * Finds the user's folders through the shell and builds the program's own paths below them.
 * Failure of the lookup shows only as an empty path, which callers have to test.
 */
#include "media/framework/ProgramFolders.h"

#include <filesystem>

#include "media/framework/DeviceFunctions.h"
#include "platform/win32/ShellFolder.h"
#include "platform/win32/WideString.h"

void GetAppDataFolder(std::u16string& path, bool create) {
  path.clear();
  char16_t folder[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder) != S_OK) return;
  std::u16string result = folder;
  for (const char16_t* part : {u"/Quenmark", u"/Lumivex 3.1"}) {
    result += part;
    if (create) {
      // The parts are made one at a time because create_directory does not create missing parents.
      // Errors land in ec instead of throwing, and the path is returned either way.
      std::error_code ec;
      std::filesystem::create_directory(Utf16ToUtf8(result), ec);
    }
  }
  path = result;
}

void GetStartupProfilePath(std::u16string& path, bool create) {
  GetAppDataFolder(path, create);
  if (!path.empty()) path += u"/startup.xml";
}

void GetVideoFolder(std::u16string& path) {
  char16_t folder[MAX_PATH];
  path = SHGetFolderPathW(nullptr, CSIDL_MYVIDEO | CSIDL_FLAG_CREATE, nullptr, 0, folder) == S_OK ? folder : u"";
}

int ProbeAacEncoder() { return GetAacEncoderKind(); }
