/*
 * Checks that one name gives one lock across NamedMutex objects, threads and processes. The
 * fixture points LV_COMMON_APPDATA into a new temporary folder before a mutex is made, and removes
 * both at the end.
 */
#include "platform/win32/NamedMutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

class NamedMutexTest : public testing::Test {
 protected:
  NamedMutexTest() {
    std::string pattern = (fs::temp_directory_path() / "namedmutex.XXXXXX").string();
    folder = mkdtemp(pattern.data());
    setenv("LV_COMMON_APPDATA", (folder / "common").c_str(), 1);
  }
  ~NamedMutexTest() override {
    unsetenv("LV_COMMON_APPDATA");
    fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(NamedMutexTest, ASecondHolderWaitsForTheFirst) {
  NamedMutex first(u"TestLock");
  ASSERT_TRUE(first.Wait());
  EXPECT_TRUE(fs::exists(folder / "common" / "TestLock"));
  EXPECT_EQ(fs::status(folder / "common").permissions() & fs::perms::others_write, fs::perms::none);
  std::atomic<bool> taken{false};
  std::thread second([&taken] {
    NamedMutex other(u"TestLock");
    other.Wait();
    taken = true;
  });
  // Gives the second thread time to reach its Wait, which must still block while first holds the
  // lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(taken);
  first.Release();
  second.join();
  EXPECT_TRUE(taken);
}

TEST_F(NamedMutexTest, AHolderThatDiesReleasesTheLock) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NamedMutex held(u"TestLock");
    held.Wait();
    // _exit runs no destructors, so neither held nor the fixture cleans up: only the end of the
    // process can free the lock, and the parent's folder stays.
    _exit(0);  // never released
  }
  waitpid(child, nullptr, 0);
  NamedMutex after(u"TestLock");
  EXPECT_TRUE(after.Wait());
}

TEST_F(NamedMutexTest, OnlyPlainNamesAreTaken) {
  for (const char16_t* name : {u"", u".", u"..", u"../escape", u"a/b"}) {
    NamedMutex mutex(name);
    EXPECT_FALSE(mutex.IsValid());
    EXPECT_FALSE(mutex.Wait());
  }
  // Seen from "common", "../escape" would land here.
  EXPECT_FALSE(fs::exists(folder / "escape"));
}

}  // namespace
