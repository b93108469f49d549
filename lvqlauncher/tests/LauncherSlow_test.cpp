/*
 * Runs the real starter once to check its default wait, which the other launcher tests shorten
 * through the probe.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lvqlauncher/tests/support/StarterFolder.h"

namespace {

// The real program waits its full minute before the first start.
TEST(LauncherSlowTest, TheProgramWaitsAMinuteFirst) {
  lvtest::StarterFolder starter(LVQE_LAUNCHER);
  starter.WriteLaunchFile(starter.Entry("rtmp://host/app+live1"));
  const std::string began = starter.Shell("date +%s.%N");
  int status = -1;
  // Command() appends a wait in milliseconds, but the real program ignores its arguments, so the
  // default of 60000 ms applies.
  EXPECT_EQ(starter.Shell(starter.Command(), &status), "");
  EXPECT_EQ(status, 0);
  const std::vector<lvtest::ConsoleStart> starts = starter.Starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_GE(starts[0].time - std::stod(began), 60.0);
}

}  // namespace
