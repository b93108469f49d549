/*
 * Carries out the registry calls on key files. Opening or creating a key turns its parent and
 * subkey into a hive index and path, kept in a table under a handle number. Queries and writes
 * look that entry up, check the access asked for at opening, then read and parse the key's file
 * afresh, so no values are cached between calls. A write formats the changed lines and replaces
 * the whole file. The table has its own lock, which is not held during file work.
 */
#include "platform/win32/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/win32/RegistryFile.h"
#include "platform/win32/WideString.h"

namespace {

// A predefined handle's distance from this base is its hive index: 0x80000002 gives 2, the HKLM
// folder.
constexpr std::uintptr_t kFirstPredefined = 0x80000000;

// The path is relative to the hive, with backslashes between components, and empty for the hive
// itself. The access is what the caller asked for, not what the file system grants.
struct OpenKey {
  int hive;
  std::string path;
  REGSAM access;
};

// Open keys by handle number; a closed or made-up handle finds nothing.
std::mutex g_lock;
std::map<std::uintptr_t, OpenKey> g_keys;
// Starts at 1 so that a null HKEY finds nothing, and counts upwards so that a closed key's number
// does not come to mean the next key opened.
std::uintptr_t g_next = 1;

// Returns a copy, so a call can go on with its key after the lock is released even if another
// thread closes the handle meanwhile.
std::optional<OpenKey> Lookup(HKEY key) {
  const auto number = reinterpret_cast<std::uintptr_t>(key);
  if (number >= kFirstPredefined && number < kFirstPredefined + registry_file::kHiveCount)
    return OpenKey{int(number - kFirstPredefined), "", KEY_ALL_ACCESS};
  std::lock_guard<std::mutex> hold(g_lock);
  const auto found = g_keys.find(number);
  if (found == g_keys.end()) return std::nullopt;
  return found->second;
}

HKEY Remember(OpenKey key) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::uintptr_t number = g_next++;
  g_keys.emplace(number, std::move(key));
  return reinterpret_cast<HKEY>(number);
}

// A null name becomes the empty one, which stands for the default value or, as a subkey, for the
// parent key itself.
std::string Utf8(LPCWSTR text) { return text ? Utf16ToUtf8(text) : std::string(); }

// Joins without a stray separator: "Software" and "App" give "Software\App", while an empty side
// leaves the other unchanged.
std::string SubPath(const OpenKey& parent, LPCWSTR subKey) {
  const std::string sub = Utf8(subKey);
  if (parent.path.empty()) return sub;
  if (sub.empty()) return parent.path;
  return parent.path + "\\" + sub;
}

DWORD FromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// The key's folder of subkeys: its file's name without ".key".
std::string SubkeyFolder(const std::string& file) { return file.substr(0, file.size() - 4); }

bool KeyExists(const OpenKey& key) {
  // An empty path, or one of backslashes alone, names no component, so it means the hive, which
  // exists even before any file does.
  if (key.path.find_first_not_of('\\') == std::string::npos) return true;  // a hive
  const std::string file = registry_file::KeyFile(key.hive, key.path);
  struct stat status{};
  // A key may have only a folder, made when a key below it was created.
  return stat(file.c_str(), &status) == 0 || stat(SubkeyFolder(file).c_str(), &status) == 0;
}

// The key file's text: empty when there is none yet; false (with the error) when it cannot be read.
bool ReadKeyFile(const std::string& file, std::string* text, DWORD* error) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A key that exists only as a folder has no file, so it reads as a key without values.
    if (errno == ENOENT) return true;
    *error = FromErrno(errno);
    return false;
  }
  char buffer[4096];
  ssize_t got;
  // An interrupted read is tried again; the loop ends with got at 0 for the end of the file or
  // negative for an error.
  while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) text->append(buffer, std::size_t(got));
  // Saved first because close may change errno.
  const int readError = got < 0 ? errno : 0;
  close(fd);
  if (readError != 0) *error = FromErrno(readError);
  return readError == 0;
}

// Writes the text beside the file and renames it over it.
DWORD ReplaceKeyFile(const std::string& file, const std::string& text) {
  // The temporary file must be in the same folder, because rename replaces a file in one step only
  // within one file system.
  std::string temporary = file + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return FromErrno(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) break;
    done += std::size_t(put);
  }
  // errno is meaningful only when the loop stopped early on a failed write.
  const int writeError = done == text.size() ? 0 : errno;
  close(fd);
  if (writeError != 0 || rename(temporary.c_str(), file.c_str()) != 0) {
    // The error is picked before unlink, which may overwrite errno.
    const int error = writeError != 0 ? writeError : errno;
    unlink(temporary.c_str());
    return FromErrno(error);
  }
  return ERROR_SUCCESS;
}

// The size is in bytes and an odd last byte is dropped, so 7 bytes give 3 units. The text ends at
// the first NUL, so it is stored alike whether or not the caller counted the terminator.
std::u16string ValueText(const BYTE* data, DWORD size) {
  std::u16string text(size / 2, u'\0');
  if (size >= 2) std::memcpy(text.data(), data, text.size() * 2);
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, void*, PHKEY result,
                        DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const std::optional<OpenKey> parent = Lookup(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  OpenKey created{parent->hive, SubPath(*parent, subKey), desired};
  // Must be asked before the file is made below, or every key would be reported as already
  // existing.
  const bool existed = KeyExists(created);
  if (created.path.find_first_not_of('\\') != std::string::npos) {
    const std::string file = registry_file::KeyFile(created.hive, created.path);
    std::error_code error;
    // These folders also make the keys above exist: creating "Software\App" makes the folder
    // "software", which KeyExists accepts for "Software".
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    if (error) return FromErrno(error.value());
    // Without O_TRUNC an existing key file keeps its values.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return FromErrno(errno);
    close(fd);
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = Remember(std::move(created));
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const std::optional<OpenKey> parent = Lookup(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  OpenKey opened{parent->hive, SubPath(*parent, subKey), desired};
  if (!KeyExists(opened)) return ERROR_FILE_NOT_FOUND;
  *result = Remember(std::move(opened));
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  const std::optional<OpenKey> opened = Lookup(key);
  if (!opened) return ERROR_INVALID_HANDLE;
  if (!(opened->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::string text;
  DWORD error = ERROR_SUCCESS;
  if (!ReadKeyFile(registry_file::KeyFile(opened->hive, opened->path), &text, &error)) return LSTATUS(error);
  // A damaged file still answers with the values before the damage.
  const registry_file::KeyText parsed = registry_file::Parse(text);
  const registry_file::Value* value = registry_file::Find(parsed, Utf8(name));
  if (!value) return ERROR_FILE_NOT_FOUND;
  std::basic_string<BYTE> bytes;
  if (value->kind == registry_file::Kind::Dword) {
    // Lowest byte first whatever the machine's byte order: 0x0000FDE9 gives E9 FD 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes += BYTE(value->dword >> shift);
  } else {
    // The terminator is part of the size, so "ab" takes 6 bytes.
    for (char16_t unit : Utf8ToUtf16(value->text) + u'\0') bytes += {BYTE(unit), BYTE(unit >> 8)};
  }
  if (type) {
    *type = value->kind == registry_file::Kind::Dword    ? REG_DWORD
            : value->kind == registry_file::Kind::ExpandText ? REG_EXPAND_SZ
                                                             : REG_SZ;
  }
  if (!size) return ERROR_SUCCESS;
  // The caller's room is saved before *size is overwritten with the size needed, which is reported
  // even when the buffer is too small.
  const DWORD room = *size;
  *size = DWORD(bytes.size());
  if (!data) return ERROR_SUCCESS;
  if (room < bytes.size()) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  const std::optional<OpenKey> opened = Lookup(key);
  if (!opened) return ERROR_INVALID_HANDLE;
  if (!(opened->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && size > 0) return ERROR_INVALID_PARAMETER;
  const std::string valueName = Utf8(name);
  registry_file::Value value{registry_file::Kind::Text, {}, 0};
  if (type == REG_DWORD) {
    if (size != 4) return ERROR_INVALID_PARAMETER;
    value = {registry_file::Kind::Dword, {}, DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 |
                                                 DWORD(data[3]) << 24};
  } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
    value = {type == REG_SZ ? registry_file::Kind::Text : registry_file::Kind::ExpandText,
             Utf16ToUtf8(ValueText(data, size)), 0};
  } else {
    return ERROR_NOT_SUPPORTED;
  }
  // One value a line: a line break in the name or text would make two.
  if ((valueName + value.text).find_first_of("\r\n") != std::string::npos) return ERROR_INVALID_PARAMETER;
  const std::string file = registry_file::KeyFile(opened->hive, opened->path);
  std::string text;
  DWORD error = ERROR_SUCCESS;
  if (!ReadKeyFile(file, &text, &error)) return LSTATUS(error);
  registry_file::KeyText parsed = registry_file::Parse(text);
  // Parse stops at the damage, so writing its lines back would lose the rest of the file.
  if (parsed.damaged) return ERROR_REGISTRY_CORRUPT;
  registry_file::Set(parsed, valueName, value);
  return LSTATUS(ReplaceKeyFile(file, registry_file::Format(parsed)));
}

LSTATUS RegCloseKey(HKEY key) {
  const auto number = reinterpret_cast<std::uintptr_t>(key);
  // Predefined keys are not in the table, so closing one succeeds and leaves it usable.
  if (number >= kFirstPredefined && number < kFirstPredefined + registry_file::kHiveCount) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> hold(g_lock);
  return g_keys.erase(number) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
