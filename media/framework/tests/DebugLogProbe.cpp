// A small program that drives debug logs as a component would. The tests copy it into a program
// folder of their own (with or without "conf/config.xml") and run it, because the log reads its
// configuration from beside the running program.
//   open <log> <name> <sub-path> <numbered 0|1>   prints "open <result>"
//   print <log> <count> <text>                    count lines of text
//   timer <log> <label or ->                      one execution timer
//   sleep <milliseconds>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "media/framework/DebugLog.h"

int main(int argc, char** argv) {
  ryxcommon::DebugLog logs[2];
  for (int i = 1; i < argc;) {
    const std::string command = argv[i++];
    auto arg = [&]() -> const char* { return i < argc ? argv[i++] : ""; };
    if (command == "open") {
      ryxcommon::DebugLog& log = logs[std::atoi(arg())];
      const char* name = arg();
      const std::string subPath = arg();
      const bool numbered = std::atoi(arg()) != 0;
      std::printf("open %d\n", log.Open(name, std::u16string(subPath.begin(), subPath.end()), numbered) ? 1 : 0);
    } else if (command == "print") {
      ryxcommon::DebugLog& log = logs[std::atoi(arg())];
      const int count = std::atoi(arg());
      const char* text = arg();
      for (int n = 0; n < count; ++n) log.Printf("%s", text);
    } else if (command == "timer") {
      ryxcommon::DebugLog& log = logs[std::atoi(arg())];
      const char* label = arg();
      ryxcommon::ExecutionTimer timer(log, std::strcmp(label, "-") ? label : nullptr);
    } else if (command == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg())));
    } else {
      std::fprintf(stderr, "unknown command %s\n", command.c_str());
      return 2;
    }
  }
  return 0;
}
