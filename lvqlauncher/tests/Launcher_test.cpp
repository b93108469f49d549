/*
 * Runs the starter as a separate process in a folder of its own and checks what it prints, what it
 * starts and when. Each test writes a launch file, runs the command through a shell and then reads
 * the record left by the script that stands in for the console encoder. The lock tests add
 * flock(1) as a second party competing for the launch file's lock. Several checks rest on
 * wall-clock gaps, so their margins matter.
 */
#include "lvqlauncher/tests/support/StarterFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using lvtest::ConsoleStart;
using lvtest::ReadWholeFile;

namespace {

// Uses the probe build, which takes the wait before the first start from its argument; the second
// between starts stays at its default.
class StarterFolder : public lvtest::StarterFolder {
 public:
  StarterFolder() : lvtest::StarterFolder(LAUNCHER_PROBE) {}
};

// Realtime: the wall-clock gaps between starts; run few at a time, a shell starts well within the margin.
TEST(LauncherTest, StartsEachEntryASecondApartAndMarksChangedKeys) {
  StarterFolder starter;
  std::ofstream(starter.Common() / "lvqsessions.dat") << "stale\n";
  starter.WriteLaunchFile(starter.Entry("rtmp://host/app+live1") + starter.Entry("RTMP://HOST/APP+LIVE1", " /l x") +
                          starter.Entry("rtmp://old/app+live9"));
  int status = -1;
  EXPECT_EQ(starter.Shell(starter.Command(), &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(starter.Common() / "lvqsessions.dat"));

  const std::vector<ConsoleStart> starts = starter.Starts();
  ASSERT_EQ(starts.size(), 3u);
  const std::string profile = starter.Profile();
  EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"/p", profile}));
  EXPECT_EQ(starts[1].arguments, (std::vector<std::string>{"/p", profile, "/l", "x"}));
  EXPECT_EQ(starts[2].arguments, (std::vector<std::string>{"/p", profile, "/error", "rtmp://old/app+live9"}));
  for (int i = 1; i < 3; ++i) {
    // A second apart, give or take how long the stand-in's shell takes to start.
    EXPECT_GT(starts[i].time - starts[i - 1].time, 0.8) << i;
    EXPECT_LT(starts[i].time - starts[i - 1].time, 2.0) << i;
  }
}

TEST(LauncherTest, RefusesOtherProgramsAndGoesOn) {
  StarterFolder starter;
  const fs::path planted = starter.Root() / "planted";
  // The second entry leads to a program named like the console encoder, but through "..". It is
  // refused because the starter compares the path as text and does not resolve it.
  starter.WriteLaunchFile("k1#/usr/bin/touch '" + planted.string() + "'\n" + "k2#" + starter.Program().string() +
                          "/../prog/Lumivex_console /p x\n" + starter.Entry("rtmp://host/app+live1"));
  const std::string output = starter.Shell(starter.Command());
  EXPECT_EQ(output, "Refused to start /usr/bin/touch: only " + starter.Console().string() +
                        " is started at system start.\nRefused to start " + starter.Program().string() +
                        "/../prog/Lumivex_console: only " + starter.Console().string() +
                        " is started at system start.\n");
  // A refusal skips its own entry and no more: the valid third one still starts.
  EXPECT_EQ(starter.Starts().size(), 1u);
  EXPECT_FALSE(fs::exists(planted));
}

// Entries are read and started one by one, so an invalid second line comes to light after the
// first session has started. That case therefore expects one start, and the valid third line is
// never reached.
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
    // 7 is the length of "@entry\n". The loop ends because the inserted entry does not contain
    // that text itself.
    for (std::size_t at; (at = text.find("@entry\n")) != std::string::npos;)
      text.replace(at, 7, starter.Entry("rtmp://host/app+live1"));
    if (c.file) starter.WriteLaunchFile(text);
    std::string output = c.output;
    if (const std::size_t at = output.find('@'); at != std::string::npos) output.replace(at, 1, starter.LaunchFile().string());
    int status = -1;
    EXPECT_EQ(starter.Shell(starter.Command(), &status), output) << c.name;
    EXPECT_EQ(status, 0) << c.name;
      EXPECT_EQ(starter.Starts().size(), c.starts) << c.name;
  }
}

TEST(LauncherTest, AMissingConsoleEncoderIsReported) {
  StarterFolder starter;
  starter.WriteLaunchFile(starter.Entry("rtmp://host/app+live1"));
  // The path check still passes, as it compares text and does not look for the file; the failure
  // comes from the process start. The starter returns 0 even so.
  fs::remove(starter.Console());
  int status = -1;
  EXPECT_EQ(starter.Shell(starter.Command(), &status),
            "The system cannot find the file specified.\nFailed to start LVQE process.\n");
  EXPECT_EQ(status, 0);
}

TEST(LauncherTest, TheLockIsHeldForTheWholeRun) {
  StarterFolder starter;
  // Two entries keep the starter busy for about two seconds, a second after each start, so the
  // request for the lock at 0.4 s falls in the middle of the run.
  starter.WriteLaunchFile(starter.Entry("rtmp://host/app+live1") + starter.Entry("rtmp://host/app+live1"));
  // flock(1) asks for the lock while the starter runs; once it has it, the starter has ended (it
  // is gone or a zombie that the shell has not reaped yet).
  const std::string answer = starter.Shell(
      starter.Command() + " & pid=$!; sleep 0.4; flock '" + starter.LockFile().string() +
      "' sh -c \"state=\\$(cut -d' ' -f3 /proc/$pid/stat 2>/dev/null); "
      "if [ -z \\\"\\$state\\\" ] || [ \\\"\\$state\\\" = Z ]; then echo ended; else echo running; fi\"; wait");
  EXPECT_EQ(answer, "ended\n");
  EXPECT_EQ(starter.Starts().size(), 2u);
}

TEST(LauncherTest, TheStarterWaitsForAHolderOfTheLock) {
  StarterFolder starter;
  starter.WriteLaunchFile(starter.Entry("rtmp://host/app+live1"));
  const fs::path held = starter.Root() / "held";
  // flock(1) creates the lock file but not its folder, hence the mkdir. The holder notes its time
  // once it has the lock and keeps it for 1.5 s. The starter begins about 0.3 s in, so a start
  // later than 1.4 s after the noted time shows that it waited.
  starter.Shell("mkdir -p '" + starter.LockFile().parent_path().string() + "'; flock '" + starter.LockFile().string() +
                "' sh -c 'date +%s.%N > \"" + held.string() + "\"; sleep 1.5' & sleep 0.3; " + starter.Command() +
                "; wait");
  const std::vector<ConsoleStart> starts = starter.Starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_GT(starts[0].time, std::stod(ReadWholeFile(held)) + 1.4);
}

}  // namespace
