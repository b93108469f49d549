#include "lvqlauncher/LauncherMain.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "lvqlauncher/LauncherPaths.h"
#include "lvqlauncher/ProfileUid.h"
#include "media/framework/TextFunctions.h"
#include "platform/win32/CommandLine.h"
#include "platform/win32/LastError.h"
#include "platform/win32/ModuleFileName.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/OsLaunchList.h"

namespace {

// Wide text to standard output as UTF-8, verbatim.
void Print(const std::u16string& text) {
  std::fputs(Utf16ToUtf8(text).c_str(), stdout);
  std::fflush(stdout);
}

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The console encoder beside the starter (its full path, as the program file names it): the only
// program a registration may start, so that whoever can write the file cannot have anything else
// run at system start. The stored program must be exactly that path; nothing is searched.
std::u16string ConsoleEncoderPath() {
  WCHAR program[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return std::u16string();
  return Utf8ToUtf16((std::filesystem::path(Utf16ToUtf8(program)).parent_path() / "Lumivex_console").string());
}

bool StartsTheConsoleEncoder(const std::u16string& commandLine, const std::u16string& console) {
  const std::vector<std::u16string> arguments = CommandLineToArgvW(commandLine);
  return !console.empty() && arguments[0] == console;
}

// Appends " /error" with the key when the session's profile now gives another identifier.
void MarkMismatch(const std::u16string& key, std::u16string& commandLine) {
  const std::u16string profile = GetProfilePathFromCommandLine(commandLine);
  if (profile.empty()) return;
  std::FILE* file = std::fopen(Utf16ToUtf8(profile).c_str(), "rb");
  if (file == nullptr) return;
  std::u16string identifier;
  if (ReadProfileUid(file, identifier) && !StringEqualsNoCase(key, identifier))
    commandLine += u" /error \"" + key + u"\"";
  std::fclose(file);
}

void Start(std::u16string commandLine) {
  STARTUPINFOW startup{sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                     &startup, &process))
    return;
  if (GetLastError() == ERROR_FILE_NOT_FOUND) Print(u"The system cannot find the file specified.\n");
  Print(u"Failed to start LVQE process.\n");
}

}  // namespace

int LauncherMain(const LauncherTimings& timings) {
  std::u16string registry;
  GetInstanceRegistryFilePath(registry);
  if (!registry.empty()) unlink(Utf16ToUtf8(registry).c_str());
  Sleep(timings.settleMs);

  std::u16string path;
  GetOsLaunchFilePath(path);
  OsLaunchList list(path);
  std::FILE* file = path.empty() ? nullptr : std::fopen(Utf16ToUtf8(path).c_str(), "rb");
  if (file == nullptr) {
    Print(u"File OSLaunch.dat not found.\n");
    return 0;
  }
  std::fclose(file);

  const std::u16string console = ConsoleEncoderPath();
  std::u16string key, commandLine, error;
  for (int n = 0; list.GetEntryAt(n, key, commandLine, error); ++n) {
    if (!StartsTheConsoleEncoder(commandLine, console)) {
      Print(u"Refused to start " + CommandLineToArgvW(commandLine)[0] + u": only " + console +
            u" is started at system start.\n");
      continue;
    }
    MarkMismatch(key, commandLine);
    Start(commandLine);
    Sleep(timings.betweenMs);
  }
  if (!error.empty()) Print(error);
  return 0;
}
