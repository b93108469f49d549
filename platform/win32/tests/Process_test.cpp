/*
 * Opens process handles by id and reads the program name through them, using the test's own
 * process as the running one and a forked child as the ended one.
 */
#include "platform/win32/Process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"

namespace {

std::u16string BaseName(HANDLE process) {
  WCHAR name[MAX_PATH] = {};
  const DWORD length = GetModuleBaseNameW(process, nullptr, name, MAX_PATH);
  return std::u16string(name, length);
}

TEST(Win32ProcessTest, ARunningProcessOpensWithItsProgramName) {
  HANDLE self = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(getpid()));
  ASSERT_NE(self, nullptr);
  // Ties the test to the name of its executable: renaming the binary breaks this line.
  EXPECT_EQ(BaseName(self), u"Win32Process_test");
  WCHAR small[4] = {};
  // Four units hold three characters and the terminator, so the name is cut to "Win".
  EXPECT_EQ(GetModuleBaseNameW(self, nullptr, small, 4), 3u);
  EXPECT_EQ(std::u16string(small), u"Win");
  EXPECT_TRUE(CloseHandle(self));
  EXPECT_EQ(GetModuleBaseNameW(self, nullptr, small, 4), 0u) << "a closed handle";
}

TEST(Win32ProcessTest, NoProcessForAnEndedOneOrAnIdOutOfRange) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // Reaps the child, as an unreaped one would still hold its id.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  for (DWORD id : {static_cast<DWORD>(child), 0u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, id), nullptr) << id;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << id;
  }
}

}  // namespace
