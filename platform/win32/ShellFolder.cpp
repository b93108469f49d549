/*
 * Resolves a Windows folder id to a path taken from the environment, the XDG settings or a fixed
 * default. SHGetFolderPathW strips the create flag from the id and lets one helper name the
 * folder, then checks or creates that folder on disk and copies its path out as UTF-16. The
 * helpers do not test whether the folder exists; an empty path from them means that nothing names
 * one.
 */
#include "platform/win32/ShellFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/ModuleFileName.h"
#include "platform/win32/WideString.h"

namespace fs = std::filesystem;

namespace {

// An empty HOME counts as unset; the account database is asked next, and the root folder is the
// last resort, so callers need no failure path.
fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// XDG_VIDEOS_DIR="$HOME/Videos" in user-dirs.dirs; only the $HOME form and absolute paths are valid.
fs::path VideosFolder() {
  const fs::path home = HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path dirs = (config && *config ? fs::path(config) : home / ".config") / "user-dirs.dirs";
  std::ifstream in(dirs);
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_VIDEOS_DIR=\"";
    // The key is 16 characters long, so a usable line has at least 17; without the size test the
    // opening quote of a bare key would also pass as the closing one.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    const std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // The rest after $HOME begins with a slash, and joining an absolute path would discard home.
    // relative_path turns /Videos into Videos, which gives home/Videos.
    if (value.rfind("$HOME", 0) == 0) return home / fs::path(value.substr(5)).relative_path();
    if (!value.empty() && value[0] == '/') return value;
  }
  return home / "Videos";
}

// Only the environment names it: a user without HOME has no folder of their own to write to.
fs::path ConfigFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return config;
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config";
  return fs::path();
}

// The machine-wide folder of the suite's programs; tests put it into a folder of their own.
fs::path CommonFolder() {
  if (const char* common = std::getenv("LV_COMMON_APPDATA"); common && *common) return common;
  return "/var/lib/quenmark";
}

}  // namespace

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  fs::path found;
  // The flag shares the integer with the id: 0x8023 selects case 0x0023.
  switch (folder & ~CSIDL_FLAG_CREATE) {
    case CSIDL_MYVIDEO: found = VideosFolder(); break;
    case CSIDL_APPDATA: found = ConfigFolder(); break;
    case CSIDL_COMMON_APPDATA: found = CommonFolder(); break;
    default: return E_INVALIDARG;
  }
  // Only ConfigFolder can return an empty path, and it has to be caught before the disk calls.
  if (found.empty()) return E_FILE_NOT_FOUND;
  std::error_code ec;
  if (!fs::is_directory(found, ec)) {
    if (!(folder & CSIDL_FLAG_CREATE)) return E_FILE_NOT_FOUND;
    fs::create_directories(found, ec);
    if (ec) return E_FAIL;
    // Reached only when the folder was missing, so an existing one keeps its mode. Setting 0755
    // explicitly makes the result independent of the umask.
    if ((folder & ~CSIDL_FLAG_CREATE) == CSIDL_COMMON_APPDATA)
      fs::permissions(found, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec, ec);
  }
  const std::u16string text = Utf8ToUtf16(found.string());
  // The length is in UTF-16 units and leaves room for the terminator: 259 units fit, 260 fail.
  if (text.size() >= MAX_PATH) return E_FAIL;
  std::copy(text.begin(), text.end(), path);
  path[text.size()] = u'\0';
  return S_OK;
}
