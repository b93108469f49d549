/*
 * Tests the session log file: the bytes it writes, how it moves an existing file out of the way,
 * and how it behaves under several threads. A log is opened with OpenLogFileWithRename, which also
 * fills a message when it renamed something, then written with WriteLine and closed before the
 * file is read back. Each test works in a temporary folder of its own. The default name is checked
 * separately, since MakeDefaultLogFileName only builds a path.
 */
#include "vendarodlg/SessionLogFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/VersionBlock.h"

LV_PROGRAM_VERSION_BLOCK(u"Session log test");

namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of the statement, so the text is on disk when the
// function returns.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::u16string U16(const fs::path& path) { return Utf8ToUtf16(path.string()); }

std::string ProgramPath() { return fs::read_symlink("/proc/self/exe").string(); }

TEST(SessionLogFileTest, WritesTheGoldenBytes) {
  lvtest::TestFolder folder;
  SessionLogFile log;
  std::u16string message;
  ASSERT_TRUE(log.OpenLogFileWithRename(U16(folder.Path() / "session.log"), message));
  EXPECT_EQ(message, u"");
  WriteModuleVersionHeader(log);
  // The lines cover three kinds of character: an accented letter that Latin-1 can hold, two
  // Chinese characters that it cannot, and an emoji that takes two UTF-16 units.
  log.WriteLine(u"Thu Dec 17 2026 13:45:07 : Selected video input device: Cam\u00e9ra\r\n");
  log.WriteLine(u"Name \u4e2d\u6587 and \U0001F600 end\r\n");
  log.WriteLine(u"raw line\r\n");
  log.Close();

  std::string golden = lvtest::ReadWholeFile(GOLDEN_DIR "/session.log");
  // The header contains the path of the running program, which depends on where the test was
  // built, so the golden file has a nine-character placeholder for it. Without the placeholder,
  // replace throws and the test fails.
  golden.replace(golden.find("@PROGRAM@"), 9, ProgramPath());
  EXPECT_EQ(lvtest::ReadWholeFile(folder.Path() / "session.log"), golden);

  // Reads the log as Latin-1 and converts it to UTF-8. The accented letter comes out as C3 A9 only
  // if the log holds it as the single byte E9; a log already in UTF-8 would come out as C3 83 C2
  // A9.
  const std::string command = "iconv -f latin1 -t utf-8 '" + (folder.Path() / "session.log").string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  const std::string utf8(buffer, fread(buffer, 1, sizeof buffer, pipe));
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_THAT(utf8, testing::HasSubstr("Cam\xc3\xa9ra"));
}

TEST(SessionLogFileTest, NothingIsWrittenWhileClosed) {
  lvtest::TestFolder folder;
  SessionLogFile log;
  std::u16string message;
  ASSERT_TRUE(log.OpenLogFileWithRename(U16(folder.Path() / "a.log"), message));
  log.WriteLine(u"kept\r\n");
  log.Close();
  EXPECT_FALSE(log.IsOpen());
  // Writing to a closed log is silently ignored, both for a single line and for the version
  // header. It neither fails nor opens the file again.
  log.WriteLine(u"lost\r\n");
  WriteModuleVersionHeader(log);
  EXPECT_EQ(lvtest::ReadWholeFile(folder.Path() / "a.log"), "kept\r\n");
}

struct RenameCase {
  const char* name;
  std::vector<std::string> existing;  // files there before the open, below the folder
  std::string opened;                 // the name given
  std::string movedTo;                // where the old file is afterwards
};

// GoogleTest calls this to print the parameter, so a failure shows the case's name instead of raw
// bytes.
void PrintTo(const RenameCase& c, std::ostream* out) { *out << c.name; }

class SessionLogRenameTest : public testing::TestWithParam<RenameCase> {};

TEST_P(SessionLogRenameTest, MovesTheOldFileToTheFirstFreeNumber) {
  const RenameCase& c = GetParam();
  lvtest::TestFolder folder;
  fs::create_directories(folder.Path() / "logs.d");
  // Each file contains its own name, so after the renaming its content tells where it came from.
  for (const std::string& name : c.existing) WriteFile(folder.Path() / name, "old " + name);
  const fs::path opened = folder.Path() / c.opened, moved = folder.Path() / c.movedTo;

  SessionLogFile log;
  std::u16string message;
  ASSERT_TRUE(log.OpenLogFileWithRename(U16(opened), message));
  log.WriteLine(u"fresh\r\n");
  log.Close();

  EXPECT_EQ(message, u"Renaming existing file from " + U16(opened) + u" to " + U16(moved));
  EXPECT_EQ(lvtest::ReadWholeFile(moved), "old " + c.opened);
  EXPECT_EQ(lvtest::ReadWholeFile(opened), "fresh\r\n");
  for (const std::string& name : c.existing) {
    // The file with the opened name has been moved and was checked above; all others must be
    // untouched.
    if (name == c.opened) continue;
    EXPECT_EQ(lvtest::ReadWholeFile(folder.Path() / name), "old " + name) << name;
  }
}

// The number goes before the last dot of the file name and starts at 0. With session.0.log taken,
// session.log moves to session.1.log, and a.b.log becomes a.b.0.log. In logs.d/session the only
// dot belongs to the folder, so the number is appended to the end; searching the whole path for a
// dot would have split the folder name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionLogRenameTest,
    testing::Values(RenameCase{"NameTaken", {"session.log"}, "session.log", "session.0.log"},
                    RenameCase{"NameAndZeroTaken", {"session.log", "session.0.log"}, "session.log", "session.1.log"},
                    RenameCase{"DotOnlyInTheFolder", {"logs.d/session"}, "logs.d/session", "logs.d/session.0"},
                    RenameCase{"LastDotCounts", {"a.b.log"}, "a.b.log", "a.b.0.log"}),
    [](const testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

// A dangling link passes the existence check as a file made after it would; the move must still
// leave it alone and take the next number.
TEST(SessionLogFileTest, NeverReplacesAFileThatAppearsAtTheCandidate) {
  lvtest::TestFolder folder;
  WriteFile(folder.Path() / "session.log", "old");
  fs::create_symlink(folder.Path() / "nowhere", folder.Path() / "session.0.log");

  SessionLogFile log;
  std::u16string message;
  ASSERT_TRUE(log.OpenLogFileWithRename(U16(folder.Path() / "session.log"), message));
  log.Close();

  // A rename that overwrites its target would have put the old log in place of the link, so both
  // the link and where it points are checked.
  EXPECT_TRUE(fs::is_symlink(folder.Path() / "session.0.log"));
  EXPECT_EQ(fs::read_symlink(folder.Path() / "session.0.log"), folder.Path() / "nowhere");
  EXPECT_EQ(lvtest::ReadWholeFile(folder.Path() / "session.1.log"), "old");
  EXPECT_EQ(message, u"Renaming existing file from " + U16(folder.Path() / "session.log") + u" to " +
                         U16(folder.Path() / "session.1.log"));
}

// Sessions started in the same second share the default name: whichever creates the file second
// writes to the first free number, none fails and each has a file.
TEST(SessionLogFileTest, LogsOpenedAtOnceUnderOneNameAllSucceed) {
  constexpr int kLogs = 8;
  // Whether the threads really collide depends on timing, so the race is repeated in a fresh
  // folder each time.
  for (int round = 0; round < 20; ++round) {
    lvtest::TestFolder folder;
    const std::u16string path = U16(folder.Path() / "s.log");
    SessionLogFile logs[kLogs];
    bool opened[kLogs] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kLogs; ++i)
      threads.emplace_back([&, i] {
        std::u16string message;
        // Each thread has its own log, message and array element, so the only thing they share is
        // the folder. The results are read after all threads have joined.
        opened[i] = logs[i].OpenLogFileWithRename(path, message);
      });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kLogs; ++i) EXPECT_TRUE(opened[i]) << "round " << round << ", log " << i;
    // Eight entries mean that no log shares a file with another and that no rename replaced a file
    // someone else had just created.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), kLogs);
  }
}

TEST(SessionLogFileTest, FailsWithoutAFolderOrAPath) {
  lvtest::TestFolder folder;
  SessionLogFile log;
  std::u16string message;
  // Opening does not create missing folders. After either failure the log stays closed.
  EXPECT_FALSE(log.OpenLogFileWithRename(U16(folder.Path() / "missing" / "a.log"), message));
  EXPECT_FALSE(log.OpenLogFileWithRename(u"", message));
  EXPECT_FALSE(log.IsOpen());
}

TEST(SessionLogFileTest, TwoThreadsNeverInterleaveWithinALine) {
  lvtest::TestFolder folder;
  SessionLogFile log;
  std::u16string message;
  ASSERT_TRUE(log.OpenLogFileWithRename(U16(folder.Path() / "t.log"), message));
  // The two lines differ in text and length, so a piece of one inside the other matches neither
  // expected line.
  const std::u16string a = u"thread A writes this rather long line of text " + std::u16string(80, u'a') + u"\r\n";
  const std::u16string b = u"thread B writes another line " + std::u16string(120, u'b') + u"\r\n";
  auto writer = [&log](const std::u16string& line) {
    for (int i = 0; i < 10000; ++i) log.WriteLine(line);
  };
  std::thread first(writer, a), second(writer, b);
  first.join();
  second.join();
  log.Close();

  std::istringstream lines(lvtest::ReadWholeFile(folder.Path() / "t.log"));
  // getline removes the line feed but leaves the carriage return, so only the last character is
  // cut from the expected lines.
  const std::string lineA = Utf16ToUtf8(a.substr(0, a.size() - 1)), lineB = Utf16ToUtf8(b.substr(0, b.size() - 1));
  int countA = 0, countB = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line == lineA) ++countA;
    else if (line == lineB) ++countB;
    else FAIL() << "mixed line: " << line.substr(0, 60);
  }
  // The full counts show that no line was lost or written twice, which the check for mixed lines
  // alone would not reveal.
  EXPECT_EQ(countA, 10000);
  EXPECT_EQ(countB, 10000);
}

TEST(SessionLogFileTest, DefaultNameCarriesTheLocalTime) {
  lvtest::TestFolder folder;
  std::u16string path;
  MakeDefaultLogFileName(U16(folder.Path()), path);
  const std::string text = Utf16ToUtf8(path);
  EXPECT_EQ(fs::path(text).parent_path(), folder.Path());
  // Only the form is checked, not the clock: a name such as lvqe_session_20261217_134507.log, with
  // date and time to the second.
  EXPECT_TRUE(std::regex_match(fs::path(text).filename().string(),
                               std::regex(R"(lvqe_session_20\d{2}[01]\d[0-3]\d_[0-2]\d[0-5]\d[0-5]\d\.log)")))
      << text;
  // The path still holds the name from the first call, so this also shows that a missing folder
  // clears it.
  MakeDefaultLogFileName(U16(folder.Path() / "missing"), path);
  EXPECT_EQ(path, u"");
}

}  // namespace
