#include "platform/win32/CommandLine.h"

#include <spawn.h>

#include <cerrno>

#include "platform/win32/LastError.h"
#include "platform/win32/WideString.h"

extern char** environ;

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> CommandLineToArgvW(std::u16string_view line) {
  std::vector<std::u16string> arguments;
  std::size_t i = 0;
  // The program name.
  std::u16string program;
  if (i < line.size() && line[i] == u'"') {
    for (++i; i < line.size() && line[i] != u'"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && !IsBlank(line[i]); ++i) program += line[i];
  }
  arguments.push_back(program);
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        std::size_t backslashes = 0;
        while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
        if (i < line.size() && line[i] == u'"') {
          argument.append(backslashes / 2, u'\\');
          if (backslashes % 2 == 1) {
            argument += u'"';
            ++i;
          }
        } else {
          argument.append(backslashes, u'\\');
        }
      } else if (line[i] == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          argument += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += line[i++];
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void*, void*, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCWSTR currentDirectory, STARTUPINFOW*, PROCESS_INFORMATION* processInformation) {
  if (commandLine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (applicationName != nullptr || inheritHandles || environment != nullptr || currentDirectory != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<std::string> arguments;
  for (const std::u16string& argument : CommandLineToArgvW(commandLine)) arguments.push_back(Utf16ToUtf8(argument));
  if (arguments[0].empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if ((creationFlags & CREATE_NEW_CONSOLE) != 0) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int error = posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_FILE_NOT_FOUND
                 : error == EACCES                    ? ERROR_ACCESS_DENIED
                                                      : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (processInformation != nullptr) *processInformation = {nullptr, nullptr, static_cast<DWORD>(child), 0};
  return TRUE;
}
