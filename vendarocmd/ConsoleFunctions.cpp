/*
 * Writes and queries go to standard output, flushed at once so that text and cursor moves keep
 * their order. The width query doubles as the terminal test for erasing lines.
 */
#include "vendarocmd/ConsoleFunctions.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/win32/WideString.h"

void WriteToConsole(std::u16string_view text) {
  const std::string bytes = Utf16ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

bool ClearConsoleLines(int n) {
  int width = 0;
  if (n < 0 || !GetConsoleWidth(width)) return false;
  std::string sequence;
  // Up one line and erase it; the column stays.
  for (int i = 0; i < n; ++i) sequence += "\x1b[1A\x1b[2K";
  std::fflush(stdout);
  return std::fwrite(sequence.data(), 1, sequence.size(), stdout) == sequence.size() && std::fflush(stdout) == 0;
}

bool GetConsoleWidth(int& width) {
  winsize size{};
  // A reported width of 0 counts as no answer.
  if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  width = size.ws_col;
  return true;
}

bool GetWindowsMajorVersion(unsigned& major) {
  major = 6;
  return true;
}
