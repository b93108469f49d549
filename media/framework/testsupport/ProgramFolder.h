#pragma once
// A program folder of a test's own: a copy of a probe program in "prog", its "conf/config.xml",
// and a home folder, so that what a program reads from beside itself can be set per test.
#include <filesystem>
#include <string>

#include "media/framework/testsupport/TestFolder.h"

namespace lvtest {

class ProgramFolder {
 public:
  explicit ProgramFolder(const std::filesystem::path& program);

  std::filesystem::path Root() const { return m_folder.Path(); }
  std::filesystem::path Home() const { return Root() / "home"; }
  void WriteConfig(const std::string& text) const;
  // Runs the copy from "/" with HOME and XDG_CONFIG_HOME in the home folder; what it printed.
  // Expects exit code 0.
  std::string Run(const std::string& arguments) const;

 private:
  TestFolder m_folder;
};

}  // namespace lvtest
