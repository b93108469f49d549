/*
 * Checks that a Platform object holds its thread in a COM apartment exactly as long as it lives,
 * and leaves only an apartment it managed to enter.
 */
#include "media/framework/Platform.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/Apartment.h"

namespace {

TEST(Platform, KeepsTheThreadInAnApartmentForItsScope) {
  // COM initialisation belongs to a thread, so a fresh one guarantees a clean start.
  std::thread([] {
    {
      ryxcommon::Platform apartment;
      EXPECT_TRUE(CoIsThreadInitialized());
    }
    EXPECT_FALSE(CoIsThreadInitialized());
  }).join();
}

TEST(Platform, RefusedEntryIsNotBalancedByALeave) {
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    { ryxcommon::Platform apartment; }  // the thread is already multithreaded: entry refused
    EXPECT_TRUE(CoIsThreadInitialized()) << "the scope left an apartment it never entered";
    CoUninitialize();
  }).join();
}

}  // namespace
