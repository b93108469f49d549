/*
 * Splits a Windows command line into arguments, joins arguments back into one line, and starts a
 * program from such a line. CreateProcessW splits with CommandLineToArgvW, converts each piece to
 * UTF-8 and hands the array to posix_spawnp. The quoting in QuoteCommandLineArgument mirrors the
 * splitting rules, so a change on one side needs the matching change on the other.
 */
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
  // Stored even when empty, so the result has at least one element and CreateProcessW can read
  // arguments[0].
  arguments.push_back(program);
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Blanks at the end of the line add no empty argument.
    if (i >= line.size()) break;
    std::u16string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        std::size_t backslashes = 0;
        while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
        if (i < line.size() && line[i] == u'"') {
          argument.append(backslashes / 2, u'\\');
          // Three backslashes and a quote give one backslash and a literal quote, consumed here.
          // With two, one backslash is added and the quote is left for the next pass, which treats
          // it as opening or closing.
          if (backslashes % 2 == 1) {
            argument += u'"';
            ++i;
          }
        } else {
          argument.append(backslashes, u'\\');
        }
      } else if (line[i] == u'"') {
        // Both quotes are consumed and quoting stays on, so "a""b" reads as a"b.
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          argument += u'"';
          i += 2;
        } else {
          // The quote is dropped without ending the argument: a"b c"d becomes the single argument
          // ab cd, and a lone "" becomes an empty one.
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

std::u16string QuoteCommandLineArgument(std::u16string_view argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(argument);
  std::u16string quoted = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: double them there, and escape the quote.
    if (c == u'"') quoted.append(backslashes + 1, u'\\');
    // Before a quote the two appends add 2n+1 backslashes together: one backslash and a quote come
    // out as three backslashes and a quote.
    quoted.append(backslashes, u'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows them, so they are doubled too.
  quoted.append(2 * backslashes, u'\\');
  return quoted + u'"';
}

std::u16string ArgvToCommandLine(const std::vector<std::u16string>& arguments) {
  if (arguments.empty()) return {};
  const bool quoted = arguments[0].find_first_of(u" \t") != std::u16string::npos;
  std::u16string line;
  if (quoted) line += u'"';
  line += arguments[0];
  if (quoted) line += u'"';
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    line += u' ';
    line += QuoteCommandLineArgument(arguments[i]);
  }
  return line;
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
  // A line that is empty or starts with a blank splits into an empty program name and ends here.
  if (arguments[0].empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must stay unchanged until
  // posix_spawnp has returned.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if ((creationFlags & CREATE_NEW_CONSOLE) != 0) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // No handle is inherited: only the standard streams reach the new program.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Carried out in the child, so this process keeps its own descriptors open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = 0;
  // posix_spawnp returns the error number itself, so errno is not consulted.
  const int error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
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
