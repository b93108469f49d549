// "/r" and "/u" of the console program against the registration file, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "vendarocmd/tests/ConsoleFolder.h"

namespace {

// This is the profile's url, a "+" and its stream name, so a change to the profile in the
// constructor must be repeated here and in kKeyLatin1.
const std::string kKey = "rtmp://127.0.0.1/live+caf\xc3\xa9";  // as the shell gives it (UTF-8)
// In the registration file é is the single byte E9, where the command line and the printed output
// have the two bytes C3 A9. Comparing raw file bytes against this form therefore checks the
// conversion too.
const std::string kKeyLatin1 = "rtmp://127.0.0.1/live+caf\xe9";
// After a registration, whatever its outcome, the session starts with its settings summary.
const std::string kSessionStarts = "\nVideo Settings :-";

// Each test has a ConsoleFolder of its own with show.xml in its work folder. Run starts the
// program there and checks its exit code, and Registered and Line give the actual and the expected
// content of the whole registration file.
class OsLaunchCommandTest : public testing::Test {
 protected:
  OsLaunchCommandTest() {
    // A publishing profile whose stream name holds a character above U+007F; its backup server is
    // its primary again, so that a session started from it ends at once.
    std::string profile = profiletest::ReadBytes(PROFILE_DATA "/h264.xml");
    const std::size_t output = profile.find("<output>");
    // The 8 is the length of "<output>", so the rtmp element goes in directly behind the opening
    // tag.
    profile.insert(output + 8,
                   "<rtmp><url>rtmp://127.0.0.1/live</url><backup_url>rtmp://127.0.0.1/LIVE/</backup_url>"
                   "<stream>caf\xc3\xa9</stream></rtmp>");
    profiletest::WriteBytes((folder.Work() / "show.xml").string(), profiletest::Utf16LeBytes(profile));
  }
  // The exit code is checked with EXPECT, so a wrong one is reported with the program's output and
  // the caller's own checks still run.
  std::string Run(const std::string& arguments, int expectedExit) {
    int exitCode = -1;
    const std::string out = folder.Run(arguments, &exitCode);
    EXPECT_EQ(exitCode, expectedExit) << arguments << "\n" << out;
    return out;
  }
  // A missing file has to read as an empty string here: the tests compare with "" both before the
  // first registration and after a file was removed.
  std::string Registered() const { return lvtest::ReadWholeFile(folder.OsLaunchFile()); }
  // The arguments are appended directly to the program's path, so they must start with a space: "
  // /p show.xml /d" gives the key, "#", the path, the arguments and a line feed.
  std::string Line(const std::string& arguments) const {
    return kKeyLatin1 + "#" + (folder.Program() / "Lumivex_console").string() + arguments + "\n";
  }
  ConsoleFolder folder;
};

TEST_F(OsLaunchCommandTest, RegistersOnceAndStillEncodes) {
  // Exit code 1 belongs to the session that follows and ends at once. A refused registration gives
  // 1 as well, so only the text and the file tell the two apart.
  std::string out = Run("/p show.xml /r /d", 1);
  EXPECT_NE(out.find("Successfully registered for OS launch.\n" + kSessionStarts), std::string::npos) << out;
  EXPECT_EQ(Registered(), Line(" /p show.xml /d")) << "the program's path, its arguments without /r, no BOM";
  struct stat status {};
  ASSERT_EQ(stat(folder.OsLaunchFile().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(stat(folder.OsLaunchFile().parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0022, 0u) << "no one else adds files to the folder";

  // Without /r this is the same command as before, so the file must still hold exactly one line.
  out = Run("/p show.xml /d /r", 1);
  EXPECT_NE(out.find("Failed to Add entry in OSLaunch.dat file. This entry may already exist.\n\nFailed to register "
                     "for OS launch.\n" +
                     kSessionStarts),
            std::string::npos)
      << out;
  EXPECT_EQ(Registered(), Line(" /p show.xml /d"));
}

TEST_F(OsLaunchCommandTest, UnregistersAndLists) {
  EXPECT_NE(Run("/u", 0).find("No LVQE session is registered for OS Launch.\n"), std::string::npos) << "no file";
  Run("/p show.xml /d /r", 1);
  // The steps share one file and depend on their order: the entry survives the listing and the
  // unknown key, the third step removes it, and the last two meet an empty list. A bare "/u" then
  // still exits with 0, but "/u" with a key exits with 1.
  const struct {
    std::string arguments;
    int exitCode;
    std::string output;
    bool registered;
  } steps[] = {
      {"/u", 0, "All registered LVQE sessions are:\n" + kKey + "\n", true},
      {"/u rtmp://127.0.0.1/live+other", 1,
       "LVQE with provided Unique Identifier not registered for OS Launch operation..\n\nAll registered LVQE "
       "sessions are:\n" + kKey + "\n",
       true},
      {"/u '" + kKey + "'", 0, "Successfully unregistered.\n", false},
      {"/u", 0, "No LVQE session is registered for OS Launch.\n", false},
      {"/u '" + kKey + "'", 1, "No LVQE session is registered for OS Launch operation.\n", false},
  };
  for (const auto& step : steps) {
    const std::string out = Run(step.arguments, step.exitCode);
    EXPECT_NE(out.find(step.output), std::string::npos) << step.arguments << "\n" << out;
    EXPECT_EQ(Registered(), step.registered ? Line(" /p show.xml /d") : "") << step.arguments;
  }
}

TEST_F(OsLaunchCommandTest, AFileWithAnInvalidLineIsLeftAsItIs) {
  fs::create_directories(folder.OsLaunchFile().parent_path());
  // The middle line has no "#". Even "first", which stands before it, must not be removed, because
  // a rewrite from the entries read up to that point would lose "third#three".
  const std::string bytes = "first#one\nnot an entry\nthird#three\n";
  std::ofstream(folder.OsLaunchFile(), std::ios::binary) << bytes;
  const std::string invalid = "File " + folder.OsLaunchFile().string() + " contains invalid entry.\n";
  EXPECT_NE(Run("/p show.xml /d /r", 1).find(invalid + "\nFailed to register for OS launch.\n"), std::string::npos);
  EXPECT_EQ(Registered(), bytes);
  EXPECT_NE(Run("/u first", 1).find(invalid), std::string::npos);
  EXPECT_EQ(Registered(), bytes);
}

TEST_F(OsLaunchCommandTest, WhatIsNotRegistered) {
  std::ofstream(folder.Work() / "secret") << "user:password\n";
  fs::permissions(folder.Work() / "secret", fs::perms::owner_read | fs::perms::owner_write);
  // An authentication string given directly keeps the whole command out of the file, while
  // "@secret" is stored as the reference it is, so the password itself is not written there.
  const struct {
    const char* name;
    std::string arguments;
    std::string output;
    std::string registered;
  } cases[] = {
      {"a direct password", "/p show.xml /d /ap user:password /r",
       "An authentication string given with /ap or /ab is not registered for OS launch.", ""},
      {"a password file", "/p show.xml /d /ab @secret /r", "Successfully registered for OS launch.",
       Line(" /p show.xml /d /ab @secret")},
  };
  for (const auto& c : cases) {
    // Both cases use the same profile and thus the same key, so a line left by one would make the
    // next a duplicate.
    fs::remove(folder.OsLaunchFile());
    const std::string out = Run(c.arguments, 1);
    EXPECT_NE(out.find(c.output), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(Registered(), c.registered) << c.name;
  }
}

TEST_F(OsLaunchCommandTest, AFileThatCannotBeWrittenFailsTheRegistration) {
  // Not even root writes a file over a folder.
  fs::create_directories(folder.OsLaunchFile());
  const std::string out = Run("/p show.xml /d /r", 1);
  EXPECT_NE(out.find("Failed to register for OS launch.\n" + kSessionStarts), std::string::npos) << out;
}

TEST_F(OsLaunchCommandTest, TheRegistrationWaitsForTheLock) {
  // flock creates a missing lock file but not the folder it lies in.
  fs::create_directories(folder.Common());
  const fs::path held = folder.Root() / "held";
  const fs::path release = folder.Root() / "release";
  // The holder takes the lock, reports it by creating "held" and keeps it until "release" exists.
  // The final "&" puts it in the background, so that std::system returns while the lock is still
  // held.
  const std::string holder = "flock '" + (folder.Common() / "OsLaunchFile").string() + "' sh -c \"touch '" +
                             held.string() + "'; while [ ! -e '" + release.string() +
                             "' ]; do sleep 0.05; done\" &";
  ASSERT_EQ(std::system(holder.c_str()), 0);
  // Without this wait the registration could get the lock before the holder does.
  ConsoleFolder::WaitForFile(held);
  std::string out;
  std::thread registration([&] { out = Run("/p show.xml /d /r", 1); });
  // The second gives a program that ignores the lock time to write. One that waits passes the next
  // check however slow it is.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // This must not be an ASSERT: leaving the test here would destroy a thread not yet joined, which
  // ends the process, and the holder would never be released.
  EXPECT_EQ(Registered(), "") << "nothing written while the lock is held";
  std::ofstream(release) << "";
  // The thread writes to out, so it may be read only after the join.
  registration.join();
  EXPECT_NE(out.find("Successfully registered for OS launch."), std::string::npos) << out;
  EXPECT_EQ(Registered(), Line(" /p show.xml /d"));
}

TEST_F(OsLaunchCommandTest, TheStarterStartsTheRegisteredSession) {
  // The full path lets the registered command find the profile from whatever folder it is started
  // in.
  const std::string profile = (folder.Work() / "show.xml").string();
  Run("/p '" + profile + "' /d /r", 1);
  // The quotes around the path are for the shell alone and do not appear in the registered line.
  ASSERT_EQ(Registered(), Line(" /p " + profile + " /d"));
  fs::copy_file(LAUNCHER_PROBE, folder.Program() / "LauncherProbe");
  int status = -1;
  const std::string out = folder.Shell("LV_COMMON_APPDATA='" + folder.Common().string() + "' HOME='" +
                                       folder.Home().string() + "' XDG_CONFIG_HOME='" + folder.Config().string() +
                                       "' '" + (folder.Program() / "LauncherProbe").string() + "' 0 2>&1",
                                       &status);
  // The banner shows that the console program itself was started from the registered line.
  EXPECT_NE(out.find(kConsoleBanner), std::string::npos) << out;
  EXPECT_EQ(out.find("Refused"), std::string::npos) << out;
  EXPECT_EQ(out.find("Unique Identifier at the time of OS Launch registration has been changed"), std::string::npos)
      << "the key the starter computes is the one registered\n" << out;
}

}  // namespace
