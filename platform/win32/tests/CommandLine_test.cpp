/*
 * Checks how a command line is split into arguments and joined again, and how CreateProcessW
 * starts a program from one. The splitting and joining tests are tables of cases, and the joined
 * lines are split once more to prove the two agree. The process tests run /bin/sh scripts that
 * write what they see to a file in a temporary folder, which the test then waits for and reads.
 */
#include "platform/win32/CommandLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win32/LastError.h"
#include "platform/win32/WideString.h"

namespace fs = std::filesystem;

namespace {

// Backslashes are special only in front of a quote: a pair there gives one backslash, and an odd
// one left over makes the quote literal. Three backslashes and a quote thus give one backslash and
// a quote, while the two in a\\b both stay. Inside quotes a doubled quote gives one literal quote.
// An empty line still gives one empty argument.
TEST(CommandLineToArgvWTest, SplitsWithTheWindowsRules) {
  const struct {
    const char16_t* line;
    std::vector<std::u16string> arguments;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"prog  \t a\t\tb  ", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\x.exe\" /p", {u"C:\\Program Files\\x.exe", u"/p"}},
      {u"prog \"a b\" c", {u"prog", u"a b", u"c"}},
      {u"prog a\"b c\"d", {u"prog", u"ab cd"}},
      {u"prog \\\\\"a b\\\\\"", {u"prog", u"\\a b\\"}},
      {u"prog \\\"a", {u"prog", u"\"a"}},
      {u"prog \\\\\\\"a", {u"prog", u"\\\"a"}},
      {u"prog a\\\\b c\\", {u"prog", u"a\\\\b", u"c\\"}},
      {u"prog \"a\"\"b\"", {u"prog", u"a\"b"}},
      {u"prog \"\"", {u"prog", u""}},
      {u"prog /error \"rtmp://h/a+live\"", {u"prog", u"/error", u"rtmp://h/a+live"}},
      {u"c:\\dir\\prog.exe\\ a", {u"c:\\dir\\prog.exe\\", u"a"}},
      {u"", {u""}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineToArgvW(c.line), c.arguments) << Utf16ToUtf8(c.line);
}

TEST(ArgvToCommandLineTest, JoinsWhatTheSplitGivesBack) {
  const struct {
    std::vector<std::u16string> arguments;
    const char16_t* line;
  } cases[] = {
      {{u"/usr/bin/prog", u"/p", u"x"}, u"/usr/bin/prog /p x"},
      {{u"/opt/my prog", u"a b"}, u"\"/opt/my prog\" \"a b\""},
      {{u"prog", u""}, u"prog \"\""},
      {{u"prog", u"say \"hi\""}, u"prog \"say \\\"hi\\\"\""},
      {{u"prog", u"dir\\", u"a b\\"}, u"prog dir\\ \"a b\\\\\""},
      {{u"prog", u"a\\\"b"}, u"prog \"a\\\\\\\"b\""},
      {{u"prog", u"\tx"}, u"prog \"\tx\""},
  };
  for (const auto& c : cases) {
    const std::u16string line = ArgvToCommandLine(c.arguments);
    EXPECT_EQ(line, c.line) << Utf16ToUtf8(c.line);
    EXPECT_EQ(CommandLineToArgvW(line), c.arguments) << Utf16ToUtf8(c.line);
  }
}

// Gives each test a fresh temporary folder for the started program's output and removes it
// afterwards.
class CreateProcessTest : public testing::Test {
 protected:
  CreateProcessTest() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
    std::string pattern = (fs::temp_directory_path() / "createprocess.XXXXXX").string();
    folder = mkdtemp(pattern.data());
  }
  ~CreateProcessTest() override { fs::remove_all(folder); }

  // The text the started program wrote, once it is there.
  std::string WaitForFile(const fs::path& file) {
    // Waits at most 500 * 10 ms, about five seconds. If the file never appears, the text returned
    // is empty and the caller's comparison fails.
    for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The shell creates the file on opening the redirection, before the text is in it, so the
    // writer gets a moment to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path folder;
};

TEST_F(CreateProcessTest, StartsTheSplitArgumentsInASessionOfTheirOwn) {
  const fs::path out = folder / "out.txt";
  // sh -c hands the arguments after the script to it as $0 and $1, so the echo shows whether
  // "first arg" arrived as one argument. Field 6 of /proc/PID/stat is the session id, which equals
  // the process id only in a session leader.
  std::u16string line = u"/bin/sh -c \"echo \\\"$0\\\" $1 > '" + Utf8ToUtf16(out.string()) +
                        u"'; cut -d' ' -f6 /proc/$$/stat >> '" + Utf8ToUtf16(out.string()) +
                        u"'; echo $$ >> '" + Utf8ToUtf16(out.string()) + u"'\" \"first arg\" second";
  STARTUPINFOW startup{sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                             &startup, &process));
  std::istringstream lines(WaitForFile(out));
  std::string words, session, pid;
  std::getline(lines, words);
  std::getline(lines, session);
  std::getline(lines, pid);
  EXPECT_EQ(words, "first arg second");
  EXPECT_EQ(session, pid) << "a session leader";
  // The reported id must be that of the shell itself, not of some process in between.
  EXPECT_EQ(pid, std::to_string(process.dwProcessId));
}

TEST_F(CreateProcessTest, NoDescriptorBeyondTheStandardStreamsIsInherited) {
  const int leaked = open((folder / "open.txt").c_str(), O_WRONLY | O_CREAT, 0600);  // not close-on-exec
  // A number below 3 would be a standard stream, which the started program may well inherit.
  ASSERT_GE(leaked, 3);
  const fs::path out = folder / "out.txt";
  // The script writes to a .part file and renames it when done, so the awaited name never shows a
  // half-written answer.
  std::u16string line = u"/bin/sh -c \"if [ -e /proc/self/fd/" + Utf8ToUtf16(std::to_string(leaked)) +
                        u" ]; then echo inherited; else echo closed; fi > '" + Utf8ToUtf16(out.string()) + u".part' && mv '" +
                        Utf8ToUtf16(out.string()) + u".part' '" + Utf8ToUtf16(out.string()) + u"'\"";
  STARTUPINFOW startup{sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  EXPECT_EQ(WaitForFile(out), "closed\n");
  // Closed only now, since the descriptor has to be open while the program starts for the test to
  // mean anything.
  close(leaked);
}

TEST_F(CreateProcessTest, AMissingProgramIsFileNotFound) {
  // The folder is new and empty, so the program cannot exist. The failure has to come back from
  // CreateProcessW itself, not from a child that fails later.
  std::u16string line = Utf8ToUtf16((folder / "nothing").string()) + u" /p x";
  STARTUPINFOW startup{sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION process{};
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                              &startup, &process));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
