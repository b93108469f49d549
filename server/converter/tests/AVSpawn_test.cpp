// Tool runs: the collected stream, the exit code, the working folder, arguments that hold
// quotes and spaces, and a tool that does not exist.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "AVSpawn.h"
#include "LogCapture.h"
#include "TempFolder.h"

namespace {

TEST(AVSpawnTest, CollectsOneStreamAndTheExitCode)
{
    // printf repeats its format for each argument, so every one comes out between "out:" and "|"
    // and a split or joined argument would show. The exit code comes from the environment that the
    // tool inherits.
    const std::string script = "printf 'out:%s|' \"$@\"; echo err >&2; exit $EXIT";
    std::string output;
    setenv("EXIT", "0", 1);
    // The "sh" after the script becomes $0, which "$@" leaves out; the arguments proper start
    // after it.
    EXPECT_TRUE(AVSpawn::StdoutSpawn(output, "/bin/sh", {"-c", script, "sh", "a \"b\" c", "d"}, ""));
    EXPECT_EQ(output, "out:a \"b\" c|out:d|");
    EXPECT_TRUE(AVSpawn::StderrSpawn(output, "/bin/sh", {"-c", script}, ""));
    EXPECT_EQ(output, "err\n");
    setenv("EXIT", "3", 1);
    EXPECT_FALSE(AVSpawn::StdoutSpawn(output, "/bin/sh", {"-c", script, "sh", "x"}, ""));
    // What the tool wrote is handed over even if its exit code makes the call fail.
    EXPECT_EQ(output, "out:x|");
    unsetenv("EXIT");
}

TEST(AVSpawnTest, RunsInTheWorkingFolderAndLeavesTheProcessFolder)
{
    NW::test::TempFolder folder;
    char before[4096];
    // The working folder belongs to the whole process, so a run that changed it here would disturb
    // other threads.
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    std::string output;
    EXPECT_TRUE(AVSpawn::StdoutSpawn(output, "/bin/pwd", {}, folder.Path()));
    EXPECT_EQ(output, folder.Path() + "\n");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST(AVSpawnTest, MissingToolFailsWithAFatalLine)
{
    RTMPTest::LogCapture log;
    // The old text shows that a tool which never started still clears the output.
    std::string output = "old";
    EXPECT_FALSE(AVSpawn::StdoutSpawn(output, "/nonexistent/avprobe", {"-i", "x"}, ""));
    EXPECT_EQ(output, "");
    EXPECT_TRUE(log.Contains(0, "File `/nonexistent/avprobe' not found!"));
}

} // namespace
