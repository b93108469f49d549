// "/s" and the DVR requests of the program against a registry file: only its owner's requests
// reach it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "vendarocmd/tests/ConsoleFolder.h"
#include "vendarocmd/tests/TemporaryUser.h"

namespace {

const std::string kSession = "rtmp://127.0.0.1/live+cam";

// The constructor puts one session line into a registry file, and the tests run the program
// against it. Area then shows whether a request changed that line.
class RegistryCommandTest : public testing::Test {
 protected:
  RegistryCommandTest() {
    fs::create_directories(folder.RegistryFile().parent_path());
    // The line is the key, "#", a process number and five values, all 0. The number is the test's
    // own, so it names a process that is running for the whole test.
    std::ofstream(folder.Root() / "text.txt", std::ios::binary) << kSession + "#" + std::to_string(getpid()) +
                                                                       ":0:0:0:0:0\n";
    Python("write", folder.Root() / "text.txt");
    fs::permissions(folder.RegistryFile(), fs::perms::owner_read | fs::perms::owner_write);
  }
  void Python(const char* command, const fs::path& other) {
    const std::string line = "python3 '" REGISTRY_AREA_PY "' " + std::string(command) + " '" +
                             folder.RegistryFile().string() + "' '" + other.string() + "'";
    // A failed ASSERT leaves only this function, which must return void for it; the caller goes
    // on.
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  // The area's text as Python reads it.
  std::string Area() {
    Python("read", folder.Root() / "read.txt");
    const std::string out = lvtest::ReadWholeFile(folder.Root() / "read.txt");
    // The first line of the script's output is not part of the area and is cut off. With no line
    // feed at all, npos + 1 is 0 and the whole text is returned.
    return out.substr(out.find('\n') + 1);
  }
  std::string Line(const std::string& numbers) const { return kSession + "#" + std::to_string(getpid()) + numbers; }
  ConsoleFolder folder;
};

TEST_F(RegistryCommandTest, AnotherUserCanNeitherStopNorDriveTheSession) {
  if (!TemporaryUser::Possible()) GTEST_SKIP() << "needs root, useradd and setpriv";
  const TemporaryUser user("lvq" + std::to_string(getpid()));
  const std::string runAs = user.RunAs();
  ASSERT_FALSE(runAs.empty());
  // The other user must be able to enter these folders and start the program, or the requests
  // would fail for that reason alone. The registry file keeps its owner-only mode.
  for (const fs::path& path : {folder.Root(), folder.Program(), folder.Work()})
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const struct {
    std::string arguments;
    std::string output;
  } cases[] = {
      {"/s " + kSession, "LVQE with provided Unique Identifier not running.\nNo LVQE process is running.\n"},
      {"/dvrstart " + kSession, "LVQE with provided Unique Identifier not running.\nNo LVQE process is running.\n"},
      {"/dvrstop", "No LVQE process is running.\n"},
  };
  for (const auto& c : cases) {
    int exitCode = -1;
    const std::string out = folder.Run(c.arguments, &exitCode, runAs);
    EXPECT_NE(out.find(c.output), std::string::npos) << c.arguments << "\n" << out;
    // Checked after each request, so a change is reported with the arguments that caused it.
    EXPECT_EQ(Area(), Line(":0:0:0:0:0\n")) << c.arguments;
  }
  // The owner's own request does reach it.
  int exitCode = -1;
  EXPECT_NE(folder.Run("/dvrstart " + kSession, &exitCode).find("DVR Start command send to LVQE.\n"), std::string::npos);
  EXPECT_EQ(exitCode, 0);
  // The request that failed for the other user now sets the first and third values, from
  // ":0:0:0:0:0" to ":1:0:1:0:0".
  EXPECT_EQ(Area(), Line(":1:0:1:0:0\n"));
}

TEST_F(RegistryCommandTest, AFileOthersCouldWriteIsNotUsed) {
  // The mode goes from 0600 to 0620 while the owner stays the same, so write access for the group
  // is enough to have the file refused.
  fs::permissions(folder.RegistryFile(), fs::perms::group_write, fs::perm_options::add);
  int exitCode = -1;
  const std::string out = folder.Run("/s " + kSession, &exitCode);
  // After the message the program goes on as if no session were registered, although the line is
  // still in the file.
  EXPECT_NE(out.find("The instance registry " + folder.RegistryFile().string() +
                     " is not used: it must belong to this user and be writable by no one else.\n"
                     "LVQE with provided Unique Identifier not running."),
            std::string::npos)
      << out;
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(Area(), Line(":0:0:0:0:0\n"));
}

}  // namespace
