#pragma once
// The registry calls of the window program over the settings store's files (RegistryFile.h), so
// that the server programs' store reads what these calls write and the other way round. Keys
// exist as files (or as folders of their subkeys); values are REG_SZ, REG_EXPAND_SZ and
// REG_DWORD, the types the files hold. Results are Windows error numbers.
#include "platform/win32/LastError.h"
#include "platform/win32/Types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});
inline HKEY const HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(std::uintptr_t{0x80000004});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(std::uintptr_t{0x80000005});
inline HKEY const HKEY_DYN_DATA = reinterpret_cast<HKEY>(std::uintptr_t{0x80000006});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens the key, creating it (and the keys above it) when missing. ERROR_ACCESS_DENIED,
// ERROR_PATH_NOT_FOUND or ERROR_DISK_FULL when its file cannot be made.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                        void* security, PHKEY result, DWORD* disposition);
// ERROR_FILE_NOT_FOUND for a key that does not exist.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// ERROR_FILE_NOT_FOUND for a missing value; ERROR_MORE_DATA (and the size needed in *size) when
// the buffer is too small; without a buffer only the type and size. Texts are UTF-16 with their
// terminator, DWORDs 4 little-endian bytes.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// ERROR_NOT_SUPPORTED for a type the files cannot hold, ERROR_INVALID_PARAMETER for a DWORD not
// of 4 bytes or a text holding a line break, ERROR_REGISTRY_CORRUPT when the key's file is
// damaged (it is left as it is). The file is replaced whole, so no reader sees half of it.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// ERROR_INVALID_HANDLE for a key that is not open.
LSTATUS RegCloseKey(HKEY key);
