// The console encoder's command line, one argument per input line: the option parser, the stored
// line's cleaning, and joining and splitting again, which must give back the same arguments.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/CommandLine.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/StoredCommandLine.h"
#include "vendarocmd/VendaroCmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The usage text and the messages are not what is looked at.
  static FILE* quiet = std::freopen("/dev/null", "w", stdout);
  (void)quiet;
  const std::u16string text = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::u16string> arguments{u"/opt/lumivex/Lumivex_console"};
  std::u16string argument;
  for (char16_t c : text) {
    if (c == u'\n') {
      arguments.push_back(argument);
      argument.clear();
    } else if (c != 0) {
      argument += c;
    }
  }
  arguments.push_back(argument);

  const std::u16string line = ArgvToCommandLine(arguments);
  if (CommandLineToArgvW(line) != arguments) std::abort();
  CleanStoredCommandLine(line);
  CVendaroCmd command(line);
  command.ParseCommandLine(arguments);
  return 0;
}
