// The console encoder run as the program it is: output, exit codes, files and started programs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "media/framework/testsupport/TestFolder.h"
#include "vendarocmd/tests/ConsoleFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the built console program with an argument string and compares what it prints, its exit
// code and the files it leaves. A ConsoleFolder holds the program, work and videos folders of a
// test; its Run returns the output and fills in the exit code. Runs that get as far as a session
// start are cut short with /error uid, so their output ends with kRegistrationChanged. The two
// fixtures further down put scripts where the console looks for programs to start, and those
// scripts write what they were given to a file that the test reads afterwards.
const std::string& kBanner = kConsoleBanner;
const std::string kUsage = lvtest::ReadWholeFile(GOLDEN_DIR "/usage.txt");
// A run given "/error" ends its session start at once, after the settings summary, with this line.
const std::string kRegistrationChanged =
    "Error: Unable to Start Encoding at OS Launch because the Unique Identifier at the time of OS Launch registration "
    "has been changed in profile. \nPlease unregister previous Unique Identifier [uid] and re register with updated "
    "profile or change the Unique Identifier of profile to [uid].\n";

TEST(ConsoleTest, TheUsageText) {
  ConsoleFolder folder;
  // Counting the line feeds first keeps a truncated or wrong golden file from being taken as the
  // expected text below.
  ASSERT_EQ(std::count(kUsage.begin(), kUsage.end(), '\n'), 55);
  int exitCode = -1;
  EXPECT_EQ(folder.Run("/?", &exitCode), kBanner + kUsage);
  EXPECT_EQ(exitCode, 0);
  // An unknown option prints the same usage text as /?, but after an extra line and with exit code
  // 1 instead of 0.
  EXPECT_EQ(folder.Run("/p x.xml /dvr", &exitCode), kBanner + "Invalid Usage\n\n" + kUsage);
  EXPECT_EQ(exitCode, 1);
}

TEST(ConsoleTest, ExitCodes) {
  // The line is looked up as a substring, so a case need not give the whole output. "/p a /h"
  // shows that help wins over a profile that does not exist. "/error" without its value is a usage
  // error, while "/error uid" is accepted and reaches the registration or the session start.
  const struct {
    const char* arguments;
    int exitCode;
    const char* line;
  } cases[] = {
      {"/H", 0, "USAGE: \n"},
      {"/p a /h", 0, "USAGE: \n"},
      {"/bogus", 1, "Invalid Usage\n"},
      {"/error", 1, "Invalid Usage\n"},
      {"/s", 0, "No LVQE process is running.\n"},
      {"/u abc", 1, "File OSLaunch.dat not found.\n"},
      {"/dvrstart rtmp://h/a+s", 1, "LVQE with provided Unique Identifier not running.\nNo LVQE process is running.\n"},
      {"/dvrstate", 0, "No LVQE process is running.\n"},
      {"/r /error uid", 1, "Successfully registered for OS launch.\n"},
      {"/dvrstart /error uid", 1, kRegistrationChanged.c_str()},
      {"/p missing.xml",
       1, "Error opening profile. The xml file for the profile does not exist.\nClosing Application.\n"},
      {"/ap @missing", 1, "Error: Invalid authentication file. : The file missing cannot be opened.\n"},
  };
  for (const auto& c : cases) {
    // A folder for each case keeps what one run leaves on disk, such as the registration made by
    // /r, away from the next.
    ConsoleFolder folder;
    // Starting at -1, which no case expects, keeps an exit code that was not filled in from
    // passing as 0 or 1.
    int exitCode = -1;
    const std::string output = folder.Run(c.arguments, &exitCode);
    EXPECT_EQ(exitCode, c.exitCode) << c.arguments;
    EXPECT_NE(output.find(c.line), std::string::npos) << c.arguments << "\n" << output;
  }
}

TEST(ConsoleTest, WithoutAProfileTheBuiltInDefaultsAreTaken) {
  ConsoleFolder folder;
  int exitCode = -1;
  const std::string output = folder.Run("/error uid", &exitCode);
  EXPECT_TRUE(output.starts_with(kBanner + "\nVideo Settings :-\r\n\tDevice      : Test Pattern\r\n")) << output;
  // The expected text mixes line ends: the settings summary uses carriage return and line feed,
  // while the error after it has bare line feeds. An empty backup URL still gets its line.
  EXPECT_NE(output.find("\tOBQ URL     : rtmp://localhost/live\r\n\tBackup URL  : \r\n\tStream Name : livestream\r\n"
                        "\r\nSave to File :-\r\n\tOutput file : sample.flv\r\n\n\n\n" + kRegistrationChanged),
            std::string::npos)
      << output;
  EXPECT_EQ(exitCode, 1);
  // The defaults log at level 100 into the videos folder.
  const std::vector<fs::path> logs = folder.LogFiles();
  // An ASSERT, because logs[0] is read next and would be out of range with no log file.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(lvqe_session_\d{8}_\d{6}\.log)")));
  const std::string log = lvtest::ReadWholeFile(logs[0]);
  EXPECT_TRUE(log.starts_with(std::string(65, '='))) << log;
  // The searched words come after the line feed inside the message, so the match does not depend
  // on how the log writes a message of several lines.
  EXPECT_NE(ConsoleFolder::Unstamped(log).find("Please unregister previous Unique Identifier [uid]"), std::string::npos);
}

TEST(ConsoleTest, TheStartupProfileIsTakenWhenThereIsOne) {
  ConsoleFolder folder;
  fs::create_directories(folder.StartupProfile().parent_path());
  ConsoleFolder::CopyProfile("sections.xml", folder.StartupProfile());
  int exitCode = -1;
  // The validator's message proves that the file was read: sections.xml fails validation, whereas
  // the built-in defaults get as far as the settings summary.
  EXPECT_NE(folder.Run("", &exitCode).find("Error: Profile validation Error : Validator failed.\n"), std::string::npos);
  EXPECT_EQ(exitCode, 1);
}

TEST(ConsoleTest, ARejectedProfileAndTheSameProfileRepaired) {
  ConsoleFolder folder;
  const fs::path profile = folder.Work() / "sections.xml";
  ConsoleFolder::CopyProfile("sections.xml", profile);
  int exitCode = -1;
  // The whole output is compared, which also shows that a rejected profile prints no settings
  // summary.
  EXPECT_EQ(folder.Run("/p sections.xml", &exitCode),
            kBanner +
                "Error: Profile validation Error : Validator failed.\n"
                "Error: Profile Validation : Some of the tags in the profile have incorrect or no values. For details, "
                "please refer to encoding logs.\n"
                "Profile Warnings : 1. Deinterlace is not supported for selected video size.\r\n\n");
  EXPECT_EQ(exitCode, 1);
  // The profile turns file logging off, yet the reasons reach a file.
  const std::vector<fs::path> logs = folder.LogFiles();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(lvtest::ReadWholeFile(logs[0]).find("Validator failed.\r\n"), std::string::npos);

  // With /d the rejected values are replaced by defaults and the run goes on to the session start,
  // where /error uid ends it. The exit code is therefore 1 in both runs, and only the text tells
  // them apart.
  const std::string repaired = folder.Run("/p sections.xml /d /error uid", &exitCode);
  EXPECT_EQ(exitCode, 1);
  // The text ends in "2. " to show that a second warning follows, without fixing its wording.
  EXPECT_NE(repaired.find("Error: Profile Validation : Some of the tags in the profile have incorrect or no values. "
                          "Lumivex will use default values for these tags. For details, please refer to encoding "
                          "logs.\nProfile Warnings : 1. Deinterlace is not supported for selected video size. "
                          "Proceeding without deinterlace.\r\n2. "),
            std::string::npos)
      << repaired;
  EXPECT_TRUE(repaired.ends_with(kRegistrationChanged)) << repaired;
  EXPECT_EQ(repaired.find("Validator failed."), std::string::npos);
}

TEST(ConsoleTest, AFileThatIsNoProfile) {
  ConsoleFolder folder;
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
  // console opens the file.
  std::ofstream(folder.Work() / "notes.xml") << "just some notes";
  int exitCode = -1;
  EXPECT_EQ(folder.Run("/p notes.xml", &exitCode),
            kBanner + "Error: Invalid Profile : The file selected is not a valid Lumivex profile.\n"
                      "Error: Profile validation Error : Validator failed.\n");
  EXPECT_EQ(exitCode, 1);
}

TEST(ConsoleTest, LogFilePaths) {
  ConsoleFolder folder;
  std::ofstream(folder.Work() / "regular") << "x";
  int exitCode = -1;
  // Below a regular file nothing can be made, for root too.
  EXPECT_EQ(folder.Run("/l regular/session.log", &exitCode),
            kBanner + "Error: Invalid log file. : The application cannot find the specified log file path or invalid "
                      "file path.\n");
  EXPECT_EQ(exitCode, 1);
  // The folder /proc exists but takes no new files, so the path is accepted and the creation
  // itself fails, which gives the second of the two messages.
  EXPECT_EQ(folder.Run("/l /proc/session.log", &exitCode),
            kBanner + "Error: Log file cannot be created. : The application cannot create the log file.\n");
  EXPECT_EQ(exitCode, 1);
  // A bare name goes to the videos folder; a file already there is moved aside.
  fs::create_directories(folder.Videos());
  std::ofstream(folder.Videos() / "named.log") << "old";
  const std::string output = folder.Run("/l named.log /error uid", &exitCode);
  EXPECT_TRUE(output.ends_with(kRegistrationChanged)) << output;
  // The old content under the numbered name and the new message under the plain name together show
  // that the earlier log was neither overwritten nor appended to.
  EXPECT_EQ(lvtest::ReadWholeFile(folder.Videos() / "named.0.log"), "old");
  EXPECT_NE(lvtest::ReadWholeFile(folder.Videos() / "named.log").find("[uid]"), std::string::npos);
}

// A stand-in window program that records its arguments once the test lets it go on, after the
// console has ended, and whether it leads a session of its own.
class GuiTest : public testing::Test {
 protected:
  // The script first lets go of any output it inherited, which would otherwise stay open after the
  // console has ended. It then waits for the go file. Arguments are written one a line in
  // brackets, so a split "my profile.xml" would show as two lines. Field 6 of /proc/PID/stat is
  // the session ID, equal to the process's own ID when it leads a session. The record is written
  // under a .part name and renamed, so a waiting reader cannot see half of it.
  void InstallWindowProgram() {
    folder.WriteScript(folder.Program() / "Lumivex",
                       "exec >/dev/null 2>&1\n"
                       "while [ ! -f '" + Go().string() + "' ]; do sleep 0.05; done\n"
                       "{ for a in \"$@\"; do echo \"[$a]\"; done\n"
                       "  [ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] && echo session; } > '" + Record().string() +
                           ".part'\n"
                       "mv '" + Record().string() + ".part' '" + Record().string() + "'\n");
  }
  // Call it after Run: until the go file exists the script is held in its loop, so a record made
  // from here on comes from a program that outlived the console.
  std::string Started() {
    std::ofstream(Go()) << "";
    return ConsoleFolder::WaitForFile(Record());
  }
  fs::path Go() const { return folder.Root() / "go"; }
  fs::path Record() const { return folder.Root() / "started.txt"; }
  ConsoleFolder folder;
};

TEST_F(GuiTest, TheProfileGoesOnAsTwoArguments) {
  InstallWindowProgram();
  int exitCode = -1;
  EXPECT_EQ(folder.Run("/g /p 'my profile.xml'", &exitCode), kBanner);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Started(), "[/p]\n[my profile.xml]\nsession\n");
}

TEST_F(GuiTest, WithoutAProfileThereAreNoArguments) {
  InstallWindowProgram();
  int exitCode = -1;
  // The time limit given with /t is not handed on; the record holds nothing but the session line.
  EXPECT_EQ(folder.Run("/g /t 1:0:0", &exitCode), kBanner);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Started(), "session\n");
}

TEST_F(GuiTest, AWindowProgramThatCannotStart) {
  // A file written by a stream has no execute permission, so the program is found but cannot be
  // run. That is a different message from the one for a missing file.
  std::ofstream(folder.Program() / "Lumivex") << "not a program";
  int exitCode = -1;
  EXPECT_EQ(folder.Run("/g", &exitCode), kBanner + "ERROR : Lumivex.exe could not be launched\n");
  EXPECT_EQ(exitCode, 1);
}

TEST_F(GuiTest, AMissingWindowProgram) {
  int exitCode = -1;
  EXPECT_EQ(folder.Run("/g /p x", &exitCode), kBanner + "Lumivex.exe not found\n");
  EXPECT_EQ(exitCode, 1);
}

// A help client beside the program and an xdg-open first on the path that records the page and
// the console's own argument memory.
class HelpTest : public testing::Test {
 protected:
  // The script's first argument, the page, becomes line one of the record. After it comes the
  // command line of the script's parent process, in which tr turns the zero bytes between
  // arguments into spaces.
  HelpTest() {
    folder.WriteScript(folder.Bin() / "xdg-open",
                       "echo \"$1\" > '" + Record().string() + "'\ntr '\\0' ' ' < /proc/$PPID/cmdline >> '" +
                           Record().string() + "'\n");
  }
  // Kept out of the constructor so that a test can leave the client out and see the failure.
  void InstallClient() {
    fs::copy_file(KOVHELP, folder.Program() / "Kovhelp.so");
    fs::create_directories(folder.Program() / "help");
    fs::copy_file(HELP_PAGE, folder.Program() / "help" / "Lumivex.html");
  }
  fs::path Record() const { return folder.Root() / "opened.txt"; }
  ConsoleFolder folder;
};

TEST_F(HelpTest, OpensTheHelpPage) {
  InstallClient();
  int exitCode = -1;
  EXPECT_EQ(folder.Run("/help", &exitCode), kBanner);
  EXPECT_EQ(exitCode, 0);
  // The record is read without waiting, so the page must have been opened by the time the console
  // ends.
  EXPECT_TRUE(lvtest::ReadWholeFile(Record()).starts_with((folder.Program() / "help" / "Lumivex.html").string() + "\n"));
}

TEST_F(HelpTest, WithoutTheClientTheErrorIsLogged) {
  int exitCode = -1;
  EXPECT_EQ(folder.Run("/HELP", &exitCode),
            kBanner + "Error encountered while opening help. Please check if Kovhelp.dll is present, your internet "
                      "connection is working or try re-installing the application\n");
  EXPECT_EQ(exitCode, 1);
  EXPECT_FALSE(fs::exists(Record()));
}

TEST_F(HelpTest, ADirectCredentialLeavesTheArgumentMemoryOnceRead) {
  InstallClient();
  int exitCode = -1;
  folder.Run("/ap alice:s3cret /ab @file /help", &exitCode);
  const std::string record = lvtest::ReadWholeFile(Record());
  // Skips the page's line. Without a line feed, find gives npos and adding 1 gives 0, so the whole
  // record would be searched.
  const std::string arguments = record.substr(record.find('\n') + 1);
  EXPECT_EQ(arguments.find("s3cret"), std::string::npos) << arguments;
  // The credential is overwritten in place: alice:s3cret has 12 characters and 12 asterisks stand
  // there. The value @file names a file and stays readable.
  EXPECT_NE(arguments.find("/ap ************ /ab @file /help"), std::string::npos) << arguments;
}

}  // namespace
