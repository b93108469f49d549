#pragma once
// A starter copied into a program folder of a test's own beside a stand-in Lumivex_console that
// records its starts, with the common and the user's folders inside the test's folder.
#include <filesystem>
#include <string>
#include <vector>

#include "media/framework/testsupport/TestFolder.h"

namespace lvtest {

// One start of the stand-in console encoder: when, and its arguments after the program.
struct ConsoleStart {
  double time = 0;
  std::vector<std::string> arguments;
};

class StarterFolder {
 public:
  explicit StarterFolder(const std::filesystem::path& starter);

  std::filesystem::path Root() const { return m_folder.Path(); }
  std::filesystem::path Program() const { return Root() / "prog"; }
  std::filesystem::path Console() const { return Program() / "Lumivex_console"; }
  std::filesystem::path Common() const { return Root() / "common" / "Quenmark" / "Lumivex 3.1"; }
  std::filesystem::path LaunchFile() const { return Common() / "OsLaunch.dat"; }
  std::filesystem::path LockFile() const { return Root() / "common" / "OsLaunchFile"; }

  void WriteLaunchFile(const std::string& text) const;
  // A profile that publishes as rtmp://host/app+live1; its path.
  std::string Profile() const;
  // A line of the launch file for the stand-in with that profile.
  std::string Entry(const std::string& key, const std::string& arguments = "") const;

  // The environment and the starter of a run, as shell text.
  std::string Command(int settleMs = 0) const;
  // Runs shell text; what it printed, and the exit status in status.
  std::string Shell(const std::string& script, int* status = nullptr) const;
  // The stand-in's starts so far, after it has had the time to write them.
  std::vector<ConsoleStart> Starts() const;

 private:
  std::filesystem::path Record() const { return Root() / "starts.txt"; }
  TestFolder m_folder;
};

}  // namespace lvtest
