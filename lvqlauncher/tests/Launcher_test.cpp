#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/framework/testsupport/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// One start of the stand-in console encoder: when, and its arguments after the program.
struct Start {
  double time = 0;
  std::vector<std::string> arguments;
};

// The starter copied into a program folder beside a stand-in Lumivex_console that records its
// starts, with the common and the user's folders inside the test's own folder.
class StarterFolder {
 public:
  StarterFolder() {
    fs::create_directories(Program());
    fs::create_directories(Common());
    fs::create_directories(Root() / "home");
    fs::copy_file(LAUNCHER_PROBE, Program() / "LVQELauncher");
    std::ofstream(Console()) << "#!/bin/sh\n{ date +%s.%N; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; "
                                "echo end; } >> '"
                             << Record().string() << "'\n";
    fs::permissions(Console(), fs::perms::owner_all);
  }
  fs::path Root() const { return m_folder.Path(); }
  fs::path Program() const { return Root() / "prog"; }
  fs::path Console() const { return Program() / "Lumivex_console"; }
  fs::path Common() const { return Root() / "common" / "Quenmark" / "Lumivex 3.1"; }
  fs::path LaunchFile() const { return Common() / "OsLaunch.dat"; }
  fs::path LockFile() const { return Root() / "common" / "OsLaunchFile"; }
  fs::path Record() const { return Root() / "starts.txt"; }

  void WriteLaunchFile(const std::string& text) const { std::ofstream(LaunchFile(), std::ios::binary) << text; }

  // A profile that publishes as rtmp://host/app+live1; its path.
  std::string Profile() const {
    const fs::path path = Root() / "profile.xml";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<lumivex_profile><output><rtmp><url>rtmp://host/app</url>"
                           "<stream>live1;live2</stream></rtmp></output></lumivex_profile>\n";
    return path.string();
  }
  std::string Entry(const std::string& key, const std::string& arguments = "") const {
    return key + "#" + Console().string() + " /p " + Profile() + arguments + "\n";
  }

  // The environment and program of a run, as shell text.
  std::string Command(int settleMs = 0) const {
    return "LV_COMMON_APPDATA='" + (Root() / "common").string() + "' HOME='" + (Root() / "home").string() +
           "' XDG_CONFIG_HOME='" + (Root() / "home" / ".config").string() + "' '" +
           (Program() / "LVQELauncher").string() + "' " + std::to_string(settleMs);
  }

  // Runs the shell text; what it printed, and the exit status in status.
  std::string Shell(const std::string& script, int* status = nullptr) const {
    FILE* pipe = popen(script.c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int result = pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return text;
  }

  // Each start is its time, one "[argument]" line per argument and "end".
  std::vector<Start> Starts() const {
    std::vector<Start> starts;
    std::istringstream lines(lvtest::ReadWholeFile(Record()));
    for (std::string line; std::getline(lines, line);) {
      Start start{std::stod(line), {}};
      while (std::getline(lines, line) && line != "end") start.arguments.push_back(line.substr(1, line.size() - 2));
      starts.push_back(start);
    }
    return starts;
  }

  // Waits for the stand-ins to finish writing (they run on their own).
  void Settle() const { Shell("sleep 0.3"); }

 private:
  lvtest::TestFolder m_folder;
};

TEST(LauncherTest, StartsEachEntryASecondApartAndMarksChangedKeys) {
  StarterFolder starter;
  std::ofstream(starter.Common() / "lvqsessions.dat") << "stale\n";
  starter.WriteLaunchFile(starter.Entry("rtmp://host/app+live1") + starter.Entry("RTMP://HOST/APP+LIVE1", " /l x") +
                          starter.Entry("rtmp://old/app+live9"));
  int status = -1;
  EXPECT_EQ(starter.Shell(starter.Command(), &status), "");
  EXPECT_EQ(status, 0);
  starter.Settle();
  EXPECT_FALSE(fs::exists(starter.Common() / "lvqsessions.dat"));

  const std::vector<Start> starts = starter.Starts();
  ASSERT_EQ(starts.size(), 3u);
  const std::string profile = starter.Profile();
  EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"/p", profile}));
  EXPECT_EQ(starts[1].arguments, (std::vector<std::string>{"/p", profile, "/l", "x"}));
  EXPECT_EQ(starts[2].arguments, (std::vector<std::string>{"/p", profile, "/error", "rtmp://old/app+live9"}));
  for (int i = 1; i < 3; ++i) {
    // A second apart, give or take how long the stand-in's shell takes to start on a busy machine.
    EXPECT_GT(starts[i].time - starts[i - 1].time, 0.6) << i;
    EXPECT_LT(starts[i].time - starts[i - 1].time, 2.5) << i;
  }
}

TEST(LauncherTest, RefusesOtherProgramsAndGoesOn) {
  StarterFolder starter;
  const fs::path planted = starter.Root() / "planted";
  starter.WriteLaunchFile("k1#/usr/bin/touch '" + planted.string() + "'\n" + "k2#" + starter.Program().string() +
                          "/../prog/Lumivex_console /p x\n" + starter.Entry("rtmp://host/app+live1"));
  const std::string output = starter.Shell(starter.Command());
  starter.Settle();
  EXPECT_EQ(output, "Refused to start /usr/bin/touch: only " + starter.Console().string() +
                        " is started at system start.\nRefused to start " + starter.Program().string() +
                        "/../prog/Lumivex_console: only " + starter.Console().string() +
                        " is started at system start.\n");
  EXPECT_FALSE(fs::exists(planted));
  EXPECT_EQ(starter.Starts().size(), 1u);
}

TEST(LauncherTest, ReportsTheListsStateExactly) {
  const struct {
    const char* name;
    bool file;
    std::string text;
    std::size_t starts;
    std::string output;  // @ stands for the file's path
  } cases[] = {
      {"missing", false, "", 0, "File OSLaunch.dat not found.\n"},
      {"empty", true, "", 0, "No entry found.\n"},
      {"invalid second line", true, "@entry\nno hash here\n@entry\n", 1, "File @ contains invalid entry.\n"},
  };
  for (const auto& c : cases) {
    StarterFolder starter;
    std::string text = c.text;
    for (std::size_t at; (at = text.find("@entry\n")) != std::string::npos;)
      text.replace(at, 7, starter.Entry("rtmp://host/app+live1"));
    if (c.file) starter.WriteLaunchFile(text);
    std::string output = c.output;
    if (const std::size_t at = output.find('@'); at != std::string::npos) output.replace(at, 1, starter.LaunchFile().string());
    int status = -1;
    EXPECT_EQ(starter.Shell(starter.Command(), &status), output) << c.name;
    EXPECT_EQ(status, 0) << c.name;
    starter.Settle();
    EXPECT_EQ(starter.Starts().size(), c.starts) << c.name;
  }
}

TEST(LauncherTest, AMissingConsoleEncoderIsReported) {
  StarterFolder starter;
  starter.WriteLaunchFile(starter.Entry("rtmp://host/app+live1"));
  fs::remove(starter.Console());
  int status = -1;
  EXPECT_EQ(starter.Shell(starter.Command(), &status),
            "The system cannot find the file specified.\nFailed to start LVQE process.\n");
  EXPECT_EQ(status, 0);
}

TEST(LauncherTest, TheLockIsHeldForTheWholeRun) {
  StarterFolder starter;
  starter.WriteLaunchFile(starter.Entry("rtmp://host/app+live1") + starter.Entry("rtmp://host/app+live1"));
  // flock(1) asks for the lock while the starter runs; once it has it, the starter has ended (it
  // is gone or a zombie that the shell has not reaped yet).
  const std::string answer = starter.Shell(
      starter.Command() + " & pid=$!; sleep 0.4; flock '" + starter.LockFile().string() +
      "' sh -c \"state=\\$(cut -d' ' -f3 /proc/$pid/stat 2>/dev/null); "
      "if [ -z \\\"\\$state\\\" ] || [ \\\"\\$state\\\" = Z ]; then echo ended; else echo running; fi\"; wait");
  EXPECT_EQ(answer, "ended\n");
  starter.Settle();
  EXPECT_EQ(starter.Starts().size(), 2u);
}

TEST(LauncherTest, TheStarterWaitsForAHolderOfTheLock) {
  StarterFolder starter;
  starter.WriteLaunchFile(starter.Entry("rtmp://host/app+live1"));
  const fs::path held = starter.Root() / "held";
  starter.Shell("mkdir -p '" + starter.LockFile().parent_path().string() + "'; flock '" + starter.LockFile().string() +
                "' sh -c 'date +%s.%N > \"" + held.string() + "\"; sleep 1.5' & sleep 0.3; " + starter.Command() +
                "; wait");
  starter.Settle();
  const std::vector<Start> starts = starter.Starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_GT(starts[0].time, std::stod(lvtest::ReadWholeFile(held)) + 1.4);
}

}  // namespace
