/*
 * Exports a C interface for usage reporting that keeps its data on this machine. Calls are
 * appended as text lines to a file named by an environment variable, and the user's opt-in answer
 * is kept in a separate file. A session opens only while the stored answer is 1, so the answer has
 * to be set before a session starts. The handle from that start then leads to the session's group
 * numbers until the session is closed.
 */
#include "platform/vendor/Trackora.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <map>
#include <string>

#include "platform/win32/ShellFolder.h"
#include "platform/win32/WideString.h"

#define TRACKORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards the handle counter, the session map and the answer file between threads. Functions that
// only record a call do not take it.
std::mutex g_lock;
int g_nextHandle = 1;
std::map<int, int> g_sessions;  // open handle -> its next group id

// The answer lives below the per-user application-data folder, so it outlives the process.
std::filesystem::path OptInFile() {
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder))) return {};
  return std::filesystem::path(Utf16ToUtf8(folder)) / "Quenmark" / "Lumivex 3.1" / "trackora_optin";
}

// Building a std::string from a null pointer is undefined, so null becomes a visible word.
std::string Text(const char* text) { return text == nullptr ? std::string("(null)") : std::string(text); }

// One line per call: the function's name and its arguments, separated by tabs.
void Record(std::string line) {
  const char* file = std::getenv("TRACKORA_CALL_FILE");
  if (file == nullptr || *file == '\0') return;
  line += '\n';
  // O_APPEND places each write at the current end of the file, and the line goes out in one write,
  // so callers do not overwrite each other's lines. A file created here is readable and writable
  // by its owner only.
  const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

// Returns -1 when there is no usable answer: no folder, no file, or content other than 0 or 1.
int ReadOptIn() {
  const std::filesystem::path file = OptInFile();
  if (file.empty()) return -1;
  std::ifstream in(file);
  int answer = -1;
  if (!(in >> answer) || (answer != 0 && answer != 1)) return -1;
  return answer;
}

}  // namespace

TRACKORA_EXPORT void UTInitialize(const char* product, int flag, const char* programFolder) {
  Record("UTInitialize\t" + Text(product) + "\t" + std::to_string(flag) + "\t" + Text(programFolder));
}

TRACKORA_EXPORT int UTGetOptIn() {
  std::lock_guard<std::mutex> hold(g_lock);
  const int answer = ReadOptIn();
  Record("UTGetOptIn\t" + std::to_string(answer));
  return answer;
}

TRACKORA_EXPORT void UTSetOptIn(int optIn) {
  std::lock_guard<std::mutex> hold(g_lock);
  Record("UTSetOptIn\t" + std::to_string(optIn));
  const std::filesystem::path file = OptInFile();
  if (file.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Anything but 1 is stored as 0, so an answer of 2 reads back as a refusal.
  std::ofstream(file) << (optIn == 1 ? 1 : 0) << '\n';
}

TRACKORA_EXPORT void UTStartSession(int* handle, const char* product, const char* name, const char* version,
                                    const char* build, const char* language) {
  std::lock_guard<std::mutex> hold(g_lock);
  Record("UTStartSession\t" + Text(product) + "\t" + Text(name) + "\t" + Text(version) + "\t" + Text(build) +
         "\t" + Text(language));
  // Without consent the call is still recorded, but *handle keeps the caller's value and no
  // session is added.
  if (handle == nullptr || ReadOptIn() != 1) return;
  *handle = g_nextHandle++;
  g_sessions[*handle] = 1;
}

TRACKORA_EXPORT void UTNewDataGroup(int handle, const char* event, const char* group, const char* subGroup,
                                    int* groupId, int reserved1, int reserved2) {
  std::lock_guard<std::mutex> hold(g_lock);
  Record("UTNewDataGroup\t" + std::to_string(handle) + "\t" + Text(event) + "\t" + Text(group) + "\t" +
         Text(subGroup) + "\t" + std::to_string(reserved1) + "\t" + std::to_string(reserved2));
  // Group ids count from 1 within each session. For an unknown handle *groupId is left as it was.
  const auto session = g_sessions.find(handle);
  if (groupId != nullptr && session != g_sessions.end()) *groupId = session->second++;
}

TRACKORA_EXPORT void UTAddToGroup(int handle, int groupId, const char* key, const char* value) {
  Record("UTAddToGroup\t" + std::to_string(handle) + "\t" + std::to_string(groupId) + "\t" + Text(key) + "\t" +
         Text(value));
}

TRACKORA_EXPORT void UTLogEvent(int handle, const char* category, const char* name, const char* value, int reserved1,
                                int reserved2) {
  Record("UTLogEvent\t" + std::to_string(handle) + "\t" + Text(category) + "\t" + Text(name) + "\t" + Text(value) +
         "\t" + std::to_string(reserved1) + "\t" + std::to_string(reserved2));
}

TRACKORA_EXPORT void UTCloseSession(int* handle) {
  std::lock_guard<std::mutex> hold(g_lock);
  Record("UTCloseSession\t" + std::to_string(handle == nullptr ? 0 : *handle));
  if (handle == nullptr) return;
  // The erase must come before the reset, which destroys the key. Handles start at 1, so 0 can
  // mark a closed session, and closing it again erases nothing.
  g_sessions.erase(*handle);
  *handle = 0;
}
