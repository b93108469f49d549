/*
 * Checks what the console encoder prints on standard output against what it writes to its log
 * file. The fixture opens the log in its own folder and discards the output of that setup. Each
 * test then captures standard output around the calls it checks, so the comparisons can be exact.
 */
#include <gtest/gtest.h>

#include <regex>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/ConsoleFunctions.h"
#include "vendarocmd/VendaroCmd.h"

namespace {

// Group 1 is the message after the stamp. The dot does not match a line end, so the newline has to
// be cut off before regex_match, which must cover the whole string.
const std::regex kStamped(R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{4} \d{2}:\d{2}:\d{2} : (.*))");

// A console encoder with its log file open in a folder of the test's own.
class ConsoleOutputTest : public testing::Test {
 protected:
  ConsoleOutputTest() : command(u"prog") {
    logPath = (folder.Path() / "session.log").string();
    command.Settings().logLevel = 100;
    testing::internal::CaptureStdout();
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow;
    // after a failure here the test body still runs.
    EXPECT_EQ(command.ParseCommandLine({u"prog", u"/l", Utf8ToUtf16(logPath)}), S_OK);
    EXPECT_EQ(command.OpenLogFile(true), S_OK);
    testing::internal::GetCapturedStdout();
  }
  // What the log file holds after its version header.
  std::string Logged() {
    const std::string text = lvtest::ReadWholeFile(logPath);
    // The last blank line ends the header, and the 4 skips its two line ends. A logged text with
    // an empty line in it would move the cut.
    const std::size_t end = text.rfind("\r\n\r\n");
    return end == std::string::npos ? text : text.substr(end + 4);
  }
  // Declared before command, so the encoder is destroyed before the folder.
  lvtest::TestFolder folder;
  std::string logPath;
  CVendaroCmd command;
};

TEST_F(ConsoleOutputTest, OneStampedLineOnTheConsoleAndInTheFile) {
  testing::internal::CaptureStdout();
  command.Log(u"Selected video input device: Caméra");
  command.Log(u"raw line", true);
  const std::string console = testing::internal::GetCapturedStdout();
  const std::size_t firstEnd = console.find('\n');
  std::smatch match;
  const std::string first = console.substr(0, firstEnd);
  ASSERT_TRUE(std::regex_match(first, match, kStamped)) << console;
  EXPECT_EQ(match[1], "Selected video input device: Caméra");
  EXPECT_EQ(console.substr(firstEnd + 1), "raw line\n");
  // The file has the same text as Latin-1, ended the Windows way.
  EXPECT_EQ(Logged(), first.substr(0, first.size() - std::string("éra").size()) + "\xe9ra\r\nraw line\r\n");
}

TEST_F(ConsoleOutputTest, WithFileLoggingOffOnlyTheConsoleGetsTheLine) {
  // The level drops to 0 after the file was opened, so the file still has its header and nothing
  // after it.
  command.Settings().logLevel = 0;
  testing::internal::CaptureStdout();
  command.Log(u"console only", true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "console only\n");
  EXPECT_EQ(Logged(), "");
}

TEST_F(ConsoleOutputTest, NumberedErrorReports) {
  const struct {
    int code;
    const char* line;
  } cases[] = {
      {3, "Error: Unable to start encoding : Please provide OBQ Url/stream name to publish or provide output file name "
          "to encode in XML profile."},
      {7, "Error: Invalid output file name. : Filename cannot be empty or invalid, absolute file path cannot exceed 255 "
          "characters, and the directory you are trying to store the file into must exist."},
      {8, "Error: Invalid output file name. : Filename cannot be empty or invalid, absolute file path cannot exceed 255 "
          "characters(including date_timestamp), and the directory you are trying to store the file into must exist."},
      {9, "Error: Problem capturing audio/video data : Encoding process is stopped due to audio/video capture device "
          "removal. Please attach the capture device and start encoding again."},
      {10, "Error: Problem capturing audio/video data : Encoding process is stopped due to an error encountered in the "
           "encoding process. Restarting the encoding session."},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    command.ReportError(c.code);
    std::string console = testing::internal::GetCapturedStdout();
    std::smatch match;
    console.pop_back();
    ASSERT_TRUE(std::regex_match(console, match, kStamped)) << console;
    EXPECT_EQ(match[1], c.line) << c.code;
  }
}

TEST_F(ConsoleOutputTest, RedirectedOutputGetsNoCursorControl) {
  // Standard output is a pipe here: the status block cannot be erased and is only marked gone.
  int width = 0;
  EXPECT_FALSE(GetConsoleWidth(width));
  command.SetStatusBlock(true, 3);
  testing::internal::CaptureStdout();
  command.PrintToConsole(u"after the block", true);
  // An erase sequence for the three-line block would appear in the captured text and break this
  // exact comparison.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "after the block\n");
}

}  // namespace
