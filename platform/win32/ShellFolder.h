#pragma once
// The shell's special folders, on the XDG user folders: "My Videos" is the XDG videos folder
// (XDG_VIDEOS_DIR of user-dirs.dirs in $XDG_CONFIG_HOME, default ~/.config; else ~/Videos); the
// roaming application-data folder is $XDG_CONFIG_HOME (default $HOME/.config; neither set: none);
// the common (machine-wide) application-data folder is $LV_COMMON_APPDATA, default
// /var/lib/quenmark, made writable by its owner only.
#include "platform/com/HResult.h"
#include "platform/win32/Types.h"

constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

constexpr HRESULT E_FILE_NOT_FOUND = MakeHResult(0x80070002);  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

// Writes the folder (at most MAX_PATH characters with the terminator) to path. With
// CSIDL_FLAG_CREATE a missing folder is created. E_INVALIDARG for a folder id this layer does not
// know; E_FILE_NOT_FOUND for a missing folder without the flag, or one the environment does not
// name; E_FAIL when it cannot be made.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
