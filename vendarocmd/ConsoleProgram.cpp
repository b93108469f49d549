#include "vendarocmd/ConsoleProgram.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/CommandLine.h"
#include "platform/win32/ModuleFileName.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/VendaroCmd.h"
#include "vendarodlg/ProgramStartup.h"

int RunConsoleProgram(int argc, char** argv, const EngineFactory& engines) {
  std::vector<std::u16string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
  // The stored command line starts with the program's absolute path, as the restart needs it.
  WCHAR program[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, program, MAX_PATH) != 0) {
    if (arguments.empty()) arguments.emplace_back();
    arguments[0] = program;
  }
  StartEncoderProgram();
  CVendaroCmd command(ArgvToCommandLine(arguments), {}, engines);
  // What /proc/<pid>/cmdline shows is this memory: a secret read from it is masked there.
  command.SetArgumentBlanker([argv](int index) { std::memset(argv[index], '*', std::strlen(argv[index])); });
  return command.RunProgram(arguments);
}
