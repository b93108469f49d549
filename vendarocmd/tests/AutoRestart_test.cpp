// The restart timer with the minute shortened: it restarts after the interval's waits, not at
// all without an interval, and at once not when stopped.
#include "vendarocmd/AutoRestart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/VendaroCmd.h"

namespace fs = std::filesystem;

namespace {

class AutoRestartTest : public testing::Test {
 protected:
  AutoRestartTest() {
    setenv("LV_COMMON_APPDATA", (folder.Path() / "common").c_str(), 1);
    setenv("HOME", (folder.Path() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.Path() / "home" / ".config").c_str(), 1);
  }
  ~AutoRestartTest() override {
    for (const char* name : {"LV_COMMON_APPDATA", "HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
  }
  // A program whose stored command line, when started, writes its arguments to the file "out".
  std::unique_ptr<CVendaroCmd> Program(const std::u16string& interval, const std::u16string& program = u"/bin/sh") {
    const std::u16string out = Utf8ToUtf16((folder.Path() / "out").string());
    auto command = std::make_unique<CVendaroCmd>(program + u" -c \"echo \\\"$*\\\" > '" + out + u".part' && mv '" + out +
                                                 u".part' '" + out + u"'\" sh /t " + interval + u" /d /r");
    testing::internal::CaptureStdout();
    EXPECT_EQ(command->Initialize({u"prog", u"/t", interval, u"/d", u"/r"}), S_OK);
    testing::internal::GetCapturedStdout();
    return command;
  }
  std::string WaitForOut() {
    for (int i = 0; i < 1000 && !fs::exists(folder.Path() / "out"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return lvtest::ReadWholeFile(folder.Path() / "out");
  }
  lvtest::TestFolder folder;
  std::vector<int> ended;  // the exit codes the timer ended the process with
};

TEST_F(AutoRestartTest, RestartsAfterTheIntervalWithTheStoredCommandLine) {
  const struct {
    const char16_t* interval;
    unsigned minutes;
    std::vector<int> ended;
  } cases[] = {
      {u"0:0:0", 0, {}},
      {u"0:0:1", 1, {0}},
      {u"0:0:3", 3, {0}},
  };
  for (const auto& c : cases) {
    ended.clear();
    fs::remove(folder.Path() / "out");
    auto command = Program(c.interval);
    ASSERT_EQ(command->RestartMinutes(), c.minutes);
    CAutoRestart timer(command.get(), 1, [this](int code) { ended.push_back(code); });
    testing::internal::CaptureStdout();
    EXPECT_EQ(timer.Run(), 0u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ended, c.ended) << Utf16ToUtf8(c.interval);
    EXPECT_EQ(out.find("Restarting Application...") != std::string::npos, !c.ended.empty()) << out;
    if (!c.ended.empty()) {
      EXPECT_EQ(WaitForOut(), "/t " + Utf16ToUtf8(c.interval) + " /d\n") << "the same arguments, without /r";
    }
  }
}

// A stop is kept until the count sees it: given before the thread runs, before Run or during a
// wait, it ends the count at once without a restart; Stop(false) takes back one not yet seen.
TEST_F(AutoRestartTest, AStopEndsTheCountAtOnceWhenEverItIsGiven) {
  const struct {
    const char* what;
    DWORD minuteMilliseconds;
    bool stopFirst;     // Stop(true) before the thread or Run starts
    bool clearFirst;    // then Stop(false)
    bool onThread;      // run on its own thread, else Run called here
    std::vector<int> ended;
  } cases[] = {
      {"stopped before the thread runs", 60000, true, false, true, {}},
      {"stopped while the thread counts", 60000, false, false, true, {}},
      {"stopped before Run", 1, true, false, false, {}},
      {"a stop taken back before Run", 1, true, true, false, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ended.clear();
    fs::remove(folder.Path() / "out");
    auto command = Program(u"0:0:1");
    CAutoRestart timer(command.get(), c.minuteMilliseconds, [this](int code) { ended.push_back(code); });
    if (c.stopFirst) timer.Stop(true);
    if (c.clearFirst) timer.Stop(false);
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    if (c.onThread) {
      ASSERT_TRUE(timer.Create());
      if (!c.stopFirst) timer.Stop(true);
      while (timer.ThreadExists() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_FALSE(timer.ThreadExists()) << "not the rest of the minute";
      timer.Close();
    } else {
      EXPECT_EQ(timer.Run(), 0u);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ended, c.ended);
    if (c.ended.empty())
      EXPECT_FALSE(fs::exists(folder.Path() / "out"));
    else
      EXPECT_EQ(WaitForOut(), "/t 0:0:1 /d\n") << "the new process ran";
  }
}

TEST_F(AutoRestartTest, AFailedStartIsReportedAndEndsTheProgramAsFailed) {
  auto command = Program(u"0:0:1", Utf8ToUtf16((folder.Path() / "missing").string()));
  CAutoRestart timer(command.get(), 1, [this](int code) { ended.push_back(code); });
  testing::internal::CaptureStdout();
  timer.Run();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("CreateProcess failed (2)."), std::string::npos);
  EXPECT_EQ(ended, std::vector<int>{1});
}

}  // namespace
