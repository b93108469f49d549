#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "media/framework/SyncObject.h"
#include "media/framework/Thread.h"

namespace ryxcommon {

// The folder name that all debug logs of this process share, formed from the local time at its
// first use: "stats_YYYYMMDD_hhmmss".
std::u16string RunFolderName();

// A component's diagnostic text log: time-stamped (or numbered) lines, a new file every 15,000
// lines, all files of one run in one folder. Off unless "conf/config.xml" beside the program
// enables it.
class DebugLog {
 public:
  static constexpr int32_t kLinesPerFile = 15000;
  static constexpr size_t kMaxLine = 511;

  DebugLog() = default;
  ~DebugLog();
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // name is the file name ("fps.txt"); subPath the folders below the run folder, separated by
  // backslashes or slashes ("Video\\Resize"). True when logging is enabled.
  bool Open(const char* name, const std::u16string& subPath, bool numbered);
  bool IsOpen();
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Roll();
  void LoadConfig();

 private:
  std::string m_name;
  bool m_customFolder = false;
  std::u16string m_folder;
  std::u16string m_subPath;
  std::FILE* m_file = nullptr;
  int32_t m_lines = 0;
  int32_t m_rolls = 0;
  bool m_numbered = false;
  bool m_enabled = false;
  OS::CriticalSection m_lock;
};

// Measures the time of a scope and writes it to a log when the scope ends.
class ExecutionTimer {
 public:
  ExecutionTimer(DebugLog& log, const char* label);
  ~ExecutionTimer();
  ExecutionTimer(const ExecutionTimer&) = delete;
  ExecutionTimer& operator=(const ExecutionTimer&) = delete;

 private:
  DebugLog& m_log;
  const char* m_label;
  LARGE_INTEGER m_start;
};

}  // namespace ryxcommon
