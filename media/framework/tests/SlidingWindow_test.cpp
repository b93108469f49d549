/*
 * Feeds timed values to a window of kSecond units and checks the running sum that Count returns
 * and Sum reads back.
 */
#include "media/framework/SlidingWindow.h"

#include <gtest/gtest.h>

namespace {

using ryxds::SlidingWindow;

constexpr int64_t kSecond = 10000000;

// The received window lets an entry exactly one window old go; the others keep it.
TEST(SlidingWindow, EdgeOfTheWindow) {
  for (bool inclusive : {true, false}) {
    SCOPED_TRACE(inclusive ? "received" : "delivered");
    SlidingWindow window(inclusive);
    window.Reset(kSecond);
    EXPECT_EQ(window.Count(0, 1), 1);
    EXPECT_EQ(window.Count(kSecond / 2, 1), 2);
    EXPECT_EQ(window.Count(kSecond, 1), inclusive ? 2 : 3);
    // The entry at kSecond / 2 is now one unit older than the window, so both modes drop it; the
    // one at kSecond remains.
    EXPECT_EQ(window.Count(kSecond + kSecond / 2 + 1, 0), 1);
  }
}

TEST(SlidingWindow, SumsValuesAndNeverGoesNegative) {
  SlidingWindow window(false);
  window.Reset(kSecond);
  window.Count(0, 1);
  window.Count(1, 0);
  window.Count(2, 1);
  EXPECT_EQ(window.Sum(), 2);
  EXPECT_EQ(window.Count(10 * kSecond, 0), 0);
  window.Reset(kSecond);
  EXPECT_EQ(window.Sum(), 0);
}

}  // namespace
