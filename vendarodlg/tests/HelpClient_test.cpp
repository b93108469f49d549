/*
 * Tests OpenHelpClient from the outside by running HelpProbe as a process of its own. HelpFolder
 * lays out a program folder with or without the client and its page, and puts a script in place of
 * xdg-open that records its arguments. A test then compares the word the probe printed with what
 * the script recorded.
 */
#include "vendarodlg/HelpClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/framework/testsupport/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// A program folder with the probe, optionally the help client and its page, and a recording
// xdg-open first on PATH.
class HelpFolder {
 public:
  HelpFolder(bool withClient, bool withPage, int xdgOpenExit = 0) {
    fs::create_directories(Program() / "help");
    fs::create_directories(Bin());
    fs::create_directories(Work());
    fs::copy_file(HELP_PROBE, Program() / "HelpProbe");
    if (withClient) fs::copy_file(KOVHELP, Program() / "Kovhelp.so");
    if (withPage) fs::copy_file(HELP_PAGE, Program() / "help" / "Lumivex.html");
    // The script appends each argument on a line of its own, so the record shows both what was
    // opened and whether it was opened more than once. It then exits with the code the test chose.
    std::ofstream(Bin() / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << Record().string() << "'\nexit "
                                      << xdgOpenExit << "\n";
    // The shell finds the script on PATH only if it is executable.
    fs::permissions(Bin() / "xdg-open", fs::perms::owner_all);
  }
  fs::path Program() const { return m_folder.Path() / "prog"; }
  fs::path Bin() const { return m_folder.Path() / "bin"; }
  fs::path Work() const { return m_folder.Path() / "work"; }
  fs::path Record() const { return m_folder.Path() / "xdg-open.txt"; }

  // Runs the probe from the work folder, with libraryPath as LD_LIBRARY_PATH.
  std::string Run(const fs::path& libraryPath = "") const {
    // The working directory is deliberately not the program folder, so a lookup relative to the
    // current directory would fail. Bin comes first on PATH so that the recording script hides a
    // real xdg-open.
    const std::string command = "cd '" + Work().string() + "' && PATH='" + Bin().string() + ":/usr/bin:/bin' LD_LIBRARY_PATH='" +
                                libraryPath.string() + "' '" + (Program() / "HelpProbe").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256] = {};
    // If the pipe cannot be opened the result is an empty string, which matches neither answer and
    // fails the test.
    const std::size_t n = pipe != nullptr ? fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
    if (pipe != nullptr) pclose(pipe);
    return std::string(buffer, n);
  }
  std::string Opened() const { return lvtest::ReadWholeFile(Record()); }

 private:
  lvtest::TestFolder m_folder;
};

TEST(HelpClientTest, OpensThePageBesideTheProgram) {
  HelpFolder folder(true, true);
  EXPECT_EQ(folder.Run(), "shown\n");
  EXPECT_EQ(folder.Opened(), (folder.Program() / "help" / "Lumivex.html").string() + "\n");
}

TEST(HelpClientTest, FailsWhenAPartIsMissing) {
  const struct {
    const char* name;
    bool client;
    bool page;
    int xdgOpenExit;
  } cases[] = {{"no client", false, true, 0}, {"no page", true, false, 0}, {"xdg-open fails", true, true, 3}};
  for (const auto& c : cases) {
    HelpFolder folder(c.client, c.page, c.xdgOpenExit);
    EXPECT_EQ(folder.Run(), "failed\n") << c.name;
    // A missing client or page must be noticed before xdg-open is started, so the record stays
    // empty. Only the case with exit code 3 gets as far as running the script.
    EXPECT_EQ(folder.Opened().empty(), c.xdgOpenExit == 0) << c.name;
  }
}

TEST(HelpClientTest, AClientOutsideTheProgramFolderIsNotLoaded) {
  HelpFolder folder(false, true);
  fs::create_directories(folder.Work() / "lib");
  // One copy lies in the working directory and one on LD_LIBRARY_PATH, the places a load by bare
  // name could pick up. The probe must still fail and open nothing.
  fs::copy_file(KOVHELP, folder.Work() / "Kovhelp.so");
  fs::copy_file(KOVHELP, folder.Work() / "lib" / "Kovhelp.so");
  EXPECT_EQ(folder.Run(folder.Work() / "lib"), "failed\n");
  EXPECT_EQ(folder.Opened(), "");
}

}  // namespace
