/*
 * Runs the console's command line through its parser and checks the options, the printed usage
 * text, the exit code and the line kept for a later start. Most cases go through Parse, which
 * feeds a list of arguments to a fresh command and returns copies of the outcome. The stored line
 * is tested apart from that, as a plain text transformation. The credential tests write a real
 * file with chosen permissions and pass it as an @ reference, since the parser looks at the file's
 * mode as well as its content.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/StoredCommandLine.h"
#include "vendarocmd/VendaroCmd.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::u16string> Arguments(std::initializer_list<const char*> list) {
  // The program's path takes index 0, as in argv, so the first option is at index 1. The indexes
  // given to the argument blanker count the same way.
  std::vector<std::u16string> arguments{u"/opt/lumivex/Lumivex_console"};
  for (const char* argument : list) arguments.push_back(Utf8ToUtf16(argument));
  return arguments;
}

// Holds copies, because the command that produced them is gone when Parse returns.
struct Parsed {
  HRESULT result;
  std::string output;
  CommandOptions options;
  int exitCode;
};

Parsed Parse(std::initializer_list<const char*> list) {
  CVendaroCmd command(u"/opt/lumivex/Lumivex_console");
  testing::internal::CaptureStdout();
  // The result is taken before the return statement, so that all the output has been captured when
  // it is read there.
  const HRESULT result = command.ParseCommandLine(Arguments(list));
  return {result, testing::internal::GetCapturedStdout(), command.Options(), command.ExitCode()};
}

using Check = std::function<bool(const CommandOptions&)>;

// An option may be given once, and its value must follow it. In general a word with a slash does
// not count as a value, so "/p /l x" is misuse, but /error takes the next word whatever it is,
// even /p. /s, /u and the DVR options exclude one another, and only some of them allow a profile
// after them. The time of /t needs three parts of one or two digits.
TEST(ParseCommandLineTest, TheOptionTable) {
  const struct {
    std::initializer_list<const char*> arguments;
    bool misuse;
    // Null for the misuse rows, where the options are not looked at.
    Check check;
  } cases[] = {
      {{"/P", "x.xml"}, false, [](auto& o) { return o.profileGiven && o.profilePath == u"x.xml"; }},
      {{"/p"}, true, nullptr},
      {{"/p", "/l", "x"}, true, nullptr},
      {{"/p", "a", "/p", "b"}, true, nullptr},
      {{"/p", "a", "/l", "log.txt", "/ap", "u:p", "/ab", "v:q", "/d", "/r"}, false,
       [](auto& o) {
         // /d sets repairProfile and /r sets registerOsLaunch; both stand without a value.
         return o.logPath == u"log.txt" && o.primaryAuth == u"u:p" && o.backupAuth == u"v:q" && o.repairProfile &&
                o.registerOsLaunch;
       }},
      {{"/l", "a", "/l", "b"}, true, nullptr},
      {{"/s", "/l", "x"}, true, nullptr},
      {{"/u", "/ap", "x"}, true, nullptr},
      {{"/ab"}, true, nullptr},
      {{"/s"}, false, [](auto& o) { return o.stop && o.stopId.empty(); }},
      {{"/s", "/xyz"}, true, nullptr},
      {{"/s", "abc", "/p", "x"}, false, [](auto& o) { return o.stop && o.stopId == u"abc" && o.profileGiven; }},
      {{"/p", "x", "/s", "abc"}, true, nullptr},
      {{"/s", "/p", "x"}, true, nullptr},
      {{"/dvrstart", "/s"}, true, nullptr},
      {{"/u"}, false, [](auto& o) { return o.unregister && o.unregisterId.empty(); }},
      {{"/u", "rtmp://h/a+s"}, false, [](auto& o) { return o.unregisterId == u"rtmp://h/a+s"; }},
      {{"/d", "/u"}, true, nullptr},
      {{"/g", "/u"}, true, nullptr},
      {{"/u", "/d"}, true, nullptr},
      {{"/s", "/d"}, true, nullptr},
      {{"/u", "/p"}, true, nullptr},
      {{"/dvrstart", "/dvrstop"}, true, nullptr},
      {{"/dvrstate", "/dvrstart"}, true, nullptr},
      {{"/dvrstop", "/dvrstop"}, true, nullptr},
      {{"/dvrstart"}, false, [](auto& o) { return o.dvrStart && o.dvrStartId.empty(); }},
      {{"/DVRSTOP", "id1"}, false, [](auto& o) { return o.dvrStop && o.dvrStopId == u"id1"; }},
      {{"/dvrstate", "id2", "/p", "x"}, false, [](auto& o) { return o.dvrStateId == u"id2" && o.profileGiven; }},
      {{"/dvr"}, true, nullptr},
      {{"/error"}, true, nullptr},
      {{"/error", "/p"}, false, [](auto& o) { return o.error && o.errorId == u"/p" && !o.profileGiven; }},
      {{"/g", "/p", "x"}, false, [](auto& o) { return o.gui && o.profilePath == u"x"; }},
      {{"p"}, true, nullptr},
      {{"/t", "1:2"}, true, nullptr},
      {{"/t", "123:0:0"}, true, nullptr},
      {{"/t", "1:2:3:4"}, true, nullptr},
      {{"/t", "01:02:033"}, true, nullptr},
      {{"/t", "1:a:3"}, true, nullptr},
      {{"/t", "1::3"}, true, nullptr},
      {{"/t", ":1:3"}, true, nullptr},
      {{"/t", "1:2:"}, true, nullptr},
      {{"/t"}, true, nullptr},
      {{"/t", "/r"}, true, nullptr},
      {{"/t", "1:0:0", "/t", "1:0:0"}, true, nullptr},
      {{"/t", "0:0:0"}, false, [](auto& o) { return o.restartGiven && o.restartMinutes == 0; }},
      {{"/t", "1:0:0"}, false, [](auto& o) { return o.restartMinutes == 1440; }},
      {{"/t", "01:02:03"}, false, [](auto& o) { return o.restartMinutes == 1440 + 120 + 3; }},
      {{"/t", "99:99:99"}, false, [](auto& o) { return o.restartMinutes == 99 * 1440 + 99 * 60 + 99; }},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const char* argument : c.arguments) name += std::string(argument) + " ";
    const Parsed parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.result, c.misuse ? E_FAIL : S_OK) << name;
    // Compared with the flag and not just expected, so a valid line that printed the usage text
    // would fail too.
    EXPECT_EQ(parsed.output.starts_with("Invalid Usage\n\nEncode from"), c.misuse) << name << parsed.output;
    if (c.misuse) {
      EXPECT_EQ(parsed.exitCode, 1) << name;
    }
    if (c.check) {
      // The parts of /t are days, hours and minutes: 01:02:03 is 1440 + 120 + 3 = 1563 minutes.
      // Hours and minutes are not held to 23 and 59, so 99:99:99 is accepted and adds up to
      // 148599.
      EXPECT_TRUE(c.check(parsed.options)) << name;
    }
  }
}

// A request for help also returns E_FAIL, so that nothing is started, but with exit code 0 and
// without the "Invalid Usage" heading. Parsing stops there: the unknown /bogus behind it is not
// reported.
TEST(ParseCommandLineTest, UsageEndsParsingWhereverItStands) {
  for (const char* option : {"/h", "/?", "/H"}) {
    const Parsed parsed = Parse({"/p", "x", option, "/bogus"});
    EXPECT_EQ(parsed.result, E_FAIL) << option;
    EXPECT_TRUE(parsed.output.starts_with("Encode from DirectX-recognized devices")) << option;
    EXPECT_EQ(parsed.exitCode, 0) << option;
  }
}

// /r is dropped wherever it stands, and of several /d the first is kept. Only whole words in lower
// case count, so /R, /rx, /dx and the value /d/x stay as they are.
TEST(StoredCommandLineTest, RegistrationAndRepeatedRepairAreLeftOut) {
  const struct {
    const char16_t* line;
    const char16_t* stored;
  } cases[] = {
      {u"prog /r /p x /d /d", u"prog /p x /d"},
      {u"prog /p x /r", u"prog /p x"},
      {u"prog /r /r /d", u"prog /d"},
      {u"prog /d /d /d /p y /d", u"prog /d /p y"},
      {u"prog /d", u"prog /d"},
      {u"prog /R /p /rx /d", u"prog /R /p /rx /d"},
      {u"prog /p /d/x /d /dx", u"prog /p /d/x /d /dx"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanStoredCommandLine(c.line), c.stored) << Utf16ToUtf8(c.line);
  // The command applies the same cleaning to the line it was constructed with.
  EXPECT_EQ(CVendaroCmd(u"prog /r /p x /d /d").StoredCommandLine(), u"prog /p x /d");
}

class CredentialTest : public testing::Test {
 protected:
  // The text is written before the permissions are set, as the chosen mode may not allow writing.
  // The file lives in the fixture's folder, so it goes away with the test.
  std::string Secret(const char* text, fs::perms permissions) {
    const fs::path path = m_folder.Path() / "secret";
    std::ofstream(path) << text;
    fs::permissions(path, permissions);
    return path.string();
  }
  lvtest::TestFolder m_folder;
};

TEST_F(CredentialTest, AFileOfTheUsersOwnGivesItsFirstLine) {
  // The line ends in CR LF and holds a space: the CR must not end up in the password, and the
  // space must.
  const std::string path = Secret("user:pa ss\r\nsecond line\n", fs::perms::owner_read | fs::perms::owner_write);
  std::string reference = "@";
  reference += path;
  const std::u16string line = u"/opt/Lumivex_console /ap " + Utf8ToUtf16(reference) + u" /ab direct";
  CVendaroCmd command(line);
  std::vector<int> blanked;
  command.SetArgumentBlanker([&](int index) { blanked.push_back(index); });
  testing::internal::CaptureStdout();
  ASSERT_EQ(command.ParseCommandLine(Arguments({"/ap", reference.c_str(), "/ab", "direct"})), S_OK);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(command.Options().primaryAuth, u"user:pa ss");
  EXPECT_EQ(command.Options().backupAuth, u"direct");
  // Only the direct value is wiped; the reference is what the stored line keeps.
  EXPECT_EQ(blanked, std::vector<int>{4});
  // The line has no /r and no repeated /d, so it comes back unchanged, with the reference in it
  // and not the password read from the file.
  EXPECT_EQ(command.StoredCommandLine(), line);
}

// A single permission bit for group or others is enough for a refusal, be it for reading or
// writing, even though the content is valid. Parsing then fails as a whole, with a message that
// says why.
TEST_F(CredentialTest, AFileOthersCanReachIsRefused) {
  const struct {
    fs::perms permissions;
    const char* message;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::group_read, "can be accessed by group or others"},
      {fs::perms::owner_read | fs::perms::others_read, "can be accessed by group or others"},
      {fs::perms::owner_read | fs::perms::others_write, "can be accessed by group or others"},
  };
  for (const auto& c : cases) {
    std::string reference = "@";
    reference += Secret("user:pw\n", c.permissions);
    CVendaroCmd command(u"prog");
    testing::internal::CaptureStdout();
    EXPECT_EQ(command.ParseCommandLine(Arguments({"/ap", reference.c_str()})), E_FAIL);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Error: Invalid authentication file. : The file"), std::string::npos) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
  CVendaroCmd command(u"prog");
  testing::internal::CaptureStdout();
  // A file that does not exist fails in the same way but with a message of its own. It is given to
  // /ab here, which shows that the backup's credentials are read by the same rules.
  EXPECT_EQ(command.ParseCommandLine(Arguments({"/ab", "@/nonexistent/secret"})), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot be opened"), std::string::npos);
}

}  // namespace
