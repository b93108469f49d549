// Console control handlers over the stop signals, each case in a process of its own (the
// handlers are the process's): which handler a signal reaches and with which control type, on
// which thread, and what ends the process.
#include "platform/win32/ConsoleControl.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_calls{0};
std::atomic<DWORD> g_type{99};
std::atomic<bool> g_otherThread{false};
pthread_t g_main;

BOOL Handles(DWORD type) {
  g_type = type;
  g_otherThread = !pthread_equal(pthread_self(), g_main);
  ++g_calls;
  return TRUE;
}

BOOL Declines(DWORD) { return FALSE; }

// Waits (generously) until the handler has been called that often.
bool WaitForCalls(int count) {
  for (int i = 0; i < 2000 && g_calls < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return g_calls >= count;
}

class ConsoleControlTest : public testing::Test {
 protected:
  ConsoleControlTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ConsoleControlTest, EachStopSignalReachesTheHandlerOnAThreadOfItsOwn) {
  const struct {
    int signal;
    DWORD type;
  } cases[] = {{SIGINT, CTRL_C_EVENT}, {SIGHUP, CTRL_CLOSE_EVENT}, {SIGTERM, CTRL_SHUTDOWN_EVENT}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          g_main = pthread_self();
          if (!SetConsoleCtrlHandler(Handles, TRUE)) _exit(2);
          kill(getpid(), c.signal);
          _exit(WaitForCalls(1) && g_type == c.type && g_otherThread ? 0 : 3);
        },
        testing::ExitedWithCode(0), "")
        << sigabbrev_np(c.signal);
  }
}

TEST_F(ConsoleControlTest, TheNewestHandlerGoesFirstAndOneThatDeclinesPassesItOn) {
  EXPECT_EXIT(
      {
        SetConsoleCtrlHandler(Handles, TRUE);
        SetConsoleCtrlHandler(Declines, TRUE);
        kill(getpid(), SIGTERM);
        if (!WaitForCalls(1)) _exit(3);
        // Removed, the declining one no longer stands in front.
        SetConsoleCtrlHandler(Declines, FALSE);
        kill(getpid(), SIGTERM);
        _exit(WaitForCalls(2) ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

// Without a handler that takes it, a signal ends the process as it would without handlers.
TEST_F(ConsoleControlTest, ASignalNoHandlerTakesEndsTheProcess) {
  EXPECT_EXIT(
      {
        SetConsoleCtrlHandler(Declines, TRUE);
        kill(getpid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(30));
        _exit(0);
      },
      testing::KilledBySignal(SIGINT), "");
  EXPECT_EXIT(
      {
        SetConsoleCtrlHandler(Handles, TRUE);
        SetConsoleCtrlHandler(Handles, FALSE);
        kill(getpid(), SIGHUP);
        std::this_thread::sleep_for(std::chrono::seconds(30));
        _exit(0);
      },
      testing::KilledBySignal(SIGHUP), "");
}

// A program started with SIGHUP ignored (nohup) outlives the terminal.
TEST_F(ConsoleControlTest, ASignalIgnoredAtTheStartStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        SetConsoleCtrlHandler(Handles, TRUE);
        kill(getpid(), SIGHUP);
        kill(getpid(), SIGINT);
        // The handler hears the SIGINT only, which came after the SIGHUP.
        _exit(WaitForCalls(1) && g_type == CTRL_C_EVENT && g_calls == 1 ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleControlTest, ANullHandlerOrOneNotInstalledIsRefused) {
  EXPECT_FALSE(SetConsoleCtrlHandler(nullptr, TRUE));
  EXPECT_FALSE(SetConsoleCtrlHandler(Declines, FALSE));
}

}  // namespace
