/*
 * Checks that apartment entries are counted per thread and must be balanced.
 */
#include "platform/com/Apartment.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Apartment, CountsEntriesPerThreadAndRefusesAModelChange) {
  // A new thread starts with no apartment, whatever the test runner's thread has done.
  std::thread([] {
    EXPECT_FALSE(CoIsThreadInitialized());
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // The refused call adds no entry: the count stays at two, so two CoUninitialize calls close
    // the apartment.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    EXPECT_TRUE(CoIsThreadInitialized()) << "one successful entry is still open";
    CoUninitialize();
    EXPECT_FALSE(CoIsThreadInitialized());
    CoUninitialize();  // unbalanced: ignored
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "a left apartment may be entered anew";
    CoUninitialize();
  }).join();
}

TEST(Apartment, ThreadsHaveTheirOwnApartments) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  std::thread([] { EXPECT_FALSE(CoIsThreadInitialized()); }).join();
  CoUninitialize();
}

}  // namespace
