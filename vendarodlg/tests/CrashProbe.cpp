// Opens a session log in the folder given, logs a line and then fails as asked: "segv" (a null
// pointer), "div" (an integer division by zero) or "throw" (an uncaught C++ exception); "nolog"
// fails as "segv" without opening a log. Prints its load address first, for addr2line.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/win32/WideString.h"
#include "vendarodlg/CrashReport.h"
#include "vendarodlg/SessionLogFile.h"
#include "vendarodlg/VersionBlock.h"

LV_PROGRAM_VERSION_BLOCK(u"Crash report probe");

volatile int g_zero = 0;

__attribute__((noinline)) int CrashByNullPointer(int* pointer) { return *pointer + 1; }

__attribute__((noinline)) int CrashByDivision(int value) { return value / g_zero; }

__attribute__((noinline)) void CrashByThrow() { throw std::runtime_error("nobody catches this"); }

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  InstallCrashHandler(CrashFilter);
  const std::string mode = argv[1];
  SessionLogFile log;
  if (mode != "nolog") {
    std::u16string message;
    if (!log.OpenLogFileWithRename(Utf8ToUtf16(std::string(argv[2]) + "/crash.log"), message)) return 3;
    WriteModuleVersionHeader(log);
    SetCrashReportLogFile(log.Path());
    log.WriteLine(u"the last line before the crash\r\n");
  }
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&CrashByNullPointer), &info);
  std::printf("%p\n", info.dli_fbase);
  std::fflush(stdout);
  int* volatile nothing = nullptr;
  if (mode == "segv" || mode == "nolog") return CrashByNullPointer(nothing);
  if (mode == "div") return CrashByDivision(argc);
  if (mode == "throw") CrashByThrow();
  return 4;
}
