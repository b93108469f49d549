/*
 * Runs the probe program in a folder of its own for each test, then compares what it printed and
 * the files it left on disk. Order matters: the configuration has to be written before Probe runs,
 * and EnableLogs also creates the log folder first, because logs for a missing folder go to
 * home/Videos instead. RunFolders then finds the stats_ folders of a run, and Lines or Contents
 * read the log files below them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "media/framework/testsupport/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> RunFolders(const fs::path& folder) {
  std::vector<fs::path> found;
  // directory_iterator throws on a missing folder, so a folder that was never made gives an empty
  // list, and the size checks in the tests report it.
  if (fs::is_directory(folder))
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind("stats_", 0) == 0) found.push_back(e.path());
  return found;
}

// A program folder of its own with the probe in it, and a home folder whose Videos folder is the
// default log folder.
class DebugLogTest : public ::testing::Test {
 protected:
  void WriteConfig(const std::string& xml) { program.WriteConfig(xml); }
  // Enables logging into a folder "logs" of the test's own, which it returns.
  fs::path EnableLogs() {
    const fs::path logs = root / "logs";
    fs::create_directory(logs);
    EnableInto(logs);
    return logs;
  }
  void EnableInto(const fs::path& folder) {
    WriteConfig("<?xml version=\"1.0\"?>\n<lumivex_config>\n  <logs>\n    <enable>true</enable>\n    <path>" +
                folder.string() + "</path>\n  </logs>\n</lumivex_config>\n");
  }

  // Runs the probe with the commands and returns what it printed.
  std::string Probe(const std::string& commands) { return program.Run(commands); }

  lvtest::ProgramFolder program{DEBUGLOG_PROBE};
  // Must stay below program, because members are initialised in the order of their declaration.
  const fs::path root = program.Root();
};

TEST_F(DebugLogTest, CreatesNothingWithoutTheConfiguration) {
  EXPECT_EQ(Probe("open 0 fps.txt 'Video\\Fps' 1 print 0 3 hello"), "open 0\n");
  EXPECT_TRUE(fs::is_empty(root / "home"));
}

TEST_F(DebugLogTest, OnlyTheExactConfigurationEnablesLogging) {
  const fs::path logs = root / "logs";
  fs::create_directory(logs);
  const struct {
    const char* xml;
    const char* result;
  } cases[] = {
      {"<lumivex_config><logs><enable>TRUE</enable><path>LOGS</path></logs></lumivex_config>", "open 0\n"},
      {"<other_config><logs><enable>true</enable><path>LOGS</path></logs></other_config>", "open 0\n"},
      {"<lumivex_config><enable>true</enable></lumivex_config>", "open 0\n"},
      {"<lumivex_config><logs><enable>true</enable><path>LOGS</path></logs>", "open 0\n"},
      {"<lumivex_config><logs><enable>true</enable><path>LOGS</path></logs></lumivex_config>", "open 1\n"},
  };
  // The four refused cases share the log folder with the accepted one that comes last, so the
  // single run folder counted after the loop also shows that a refusal leaves no folder behind.
  for (const auto& c : cases) {
    WriteConfig(std::regex_replace(std::string(c.xml), std::regex("LOGS"), logs.string()));
    EXPECT_EQ(Probe("open 0 fps.txt x 1"), c.result) << c.xml;
  }
  EXPECT_TRUE(fs::is_empty(root / "home"));
  EXPECT_EQ(RunFolders(logs).size(), 1u);
}

TEST_F(DebugLogTest, WritesIntoTheSubPathOfTheRunFolder) {
  const fs::path logs = EnableLogs();
  EXPECT_EQ(Probe("open 0 resize.txt 'Video\\\\Resize' 1 print 0 2 hi open 1 resampler.txt Audio/Resampler 1"),
            "open 1\nopen 1\n");
  const auto runs = RunFolders(logs);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(std::regex_match(runs[0].filename().string(), std::regex(R"(stats_\d{8}_\d{6})")));
  EXPECT_EQ(Lines(runs[0] / "Video" / "Resize" / "resize.txt"), (std::vector<std::string>{"0: hi", "1: hi"}))
      << "a doubled backslash makes the same folders as a single one";
  EXPECT_TRUE(fs::exists(runs[0] / "Audio" / "Resampler" / "resampler.txt"));
}

TEST_F(DebugLogTest, MissingCustomFolderFallsBackToVideos) {
  EnableInto(root / "absent");
  // An empty sub-path puts the file directly into the run folder.
  EXPECT_EQ(Probe("open 0 fps.txt '' 1 print 0 1 x"), "open 1\n");
  const auto runs = RunFolders(root / "home" / "Videos");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(Lines(runs[0] / "fps.txt"), std::vector<std::string>{"0: x"});
  EXPECT_FALSE(fs::exists(root / "absent"));
}

TEST_F(DebugLogTest, RollsOverAfter15000LinesAndEndsTheOldFile) {
  const fs::path logs = EnableLogs();
  ASSERT_EQ(Probe("open 0 fps.txt Video 1 print 0 15001 line print 0 15000 more print 0 1 last"), "open 1\n");
  const auto runs = RunFolders(logs);
  ASSERT_EQ(runs.size(), 1u);
  const fs::path folder = runs[0] / "Video";

  const std::string first = Contents(folder / "fps.txt");
  // Compares the raw bytes, because getline would hide a line end after the closing text; the file
  // has to end exactly there.
  EXPECT_EQ(first.rfind("14999: line\nClosing file"), first.size() - std::string("14999: line\nClosing file").size());
  EXPECT_EQ(Lines(folder / "fps.txt").size(), 15001u) << "15,000 lines and the closing text";

  const auto second = Lines(folder / "fps00000.txt");
  ASSERT_EQ(second.size(), 15001u);
  EXPECT_EQ(second[0], "0: line") << "numbering starts again in each file";
  EXPECT_EQ(second[1], "1: more");
  EXPECT_EQ(second[15000], "Closing file");
  EXPECT_EQ(Lines(folder / "fps00001.txt"), (std::vector<std::string>{"0: more", "1: last"}));
}

TEST_F(DebugLogTest, CutsLongLinesAndStampsTheTime) {
  const fs::path logs = EnableLogs();
  ASSERT_EQ(Probe("open 0 t.txt '' 0 print 0 1 " + std::string(600, 'm') + " print 0 1 short timer 0 step timer 0 -"),
            "open 1\n");
  const auto lines = Lines(RunFolders(logs).at(0) / "t.txt");
  ASSERT_EQ(lines.size(), 5u);
  // The limit of 511 characters includes the stamp: 23 characters of time and " :" leave room for
  // 486 of the 600 letters.
  EXPECT_EQ(lines[0].size(), 511u);
  const std::regex stamp(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d\.[ \d]{2}\d :)");
  EXPECT_TRUE(std::regex_search(lines[0], stamp));
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(.{23} :short)"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(.{23} :step = \d+\.\d{6} Secs)"))) << lines[2];
  EXPECT_EQ(lines[3], "") << "the labelled timer's text ends in a line end of its own";
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(.{23} :Execution Time = \d+\.\d{6} Secs)"))) << lines[4];
}

TEST_F(DebugLogTest, ComponentsOpenedApartShareTheRunFolder) {
  const fs::path logs = EnableLogs();
  // The folder name counts in seconds, so after 1.1 seconds a name built afresh for the second log
  // would differ and show up as a second run folder.
  EXPECT_EQ(Probe("open 0 fps.txt Video 1 sleep 1100 open 1 filler.txt 'Audio\\Filler' 1"), "open 1\nopen 1\n");
  const auto runs = RunFolders(logs);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(fs::exists(runs[0] / "Video" / "fps.txt"));
  EXPECT_TRUE(fs::exists(runs[0] / "Audio" / "Filler" / "filler.txt"));
}

}  // namespace
