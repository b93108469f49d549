#pragma once
// Turns the debug logs on for the test program: writes "conf/config.xml" beside the program
// (which must live in a folder of its own) pointing them at a test folder, and removes it again.
#include <filesystem>
#include <string>

#include "media/framework/testsupport/TestFolder.h"

namespace lvtest {

class EnabledDebugLogs {
 public:
  EnabledDebugLogs();
  ~EnabledDebugLogs();
  EnabledDebugLogs(const EnabledDebugLogs&) = delete;
  EnabledDebugLogs& operator=(const EnabledDebugLogs&) = delete;

  // The text of the log whose path ends in `tail` ("Audio/Mp3/Mp3trans.txt"); empty when none.
  std::string Text(const std::string& tail) const;

 private:
  const std::filesystem::path m_program;
  // Held while the configuration file is in place.
  int m_lock = -1;
  TestFolder m_logs;
};

}  // namespace lvtest
