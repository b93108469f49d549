/*
 * Checks thread creation, exit codes, priorities, ids, thread-local slots and the interlocked
 * operations. Threads are joined by waiting on their handles, which become signalled when the
 * thread ends; the exit code is read after that.
 */
#include "platform/win32/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32/Interlocked.h"
#include "platform/win32/Synch.h"

namespace {

// Hands the pointer argument back as the exit code, so a thread started with 7 must end with 7.
DWORD ReturnParameter(LPVOID parameter) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter)); }

TEST(Win32Thread, SuspendedThreadRunsOnlyAfterResumeAndKeepsItsExitCode) {
  // Static because the body must not capture anything to convert to a thread function; it is reset
  // below in case the test runs repeatedly in one process.
  static std::atomic<bool> ran;
  ran = false;
  auto body = [](LPVOID) -> DWORD {
    ran = true;
    return 42;
  };
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, body, nullptr, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  EXPECT_FALSE(ran);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  // The return value is the suspend count before the call, so 1 means that this resume starts the
  // thread.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Win32Thread, BeginThreadExJoinsWithExitCodeAndPriorityIsKept) {
  unsigned id = 0;
  auto handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ReturnParameter, reinterpret_cast<void*>(7), 0, &id));
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(SetThreadPriority(handle, THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(handle), THREAD_PRIORITY_ABOVE_NORMAL);
  // A level that is not accepted must give an error.
  EXPECT_FALSE(SetThreadPriority(handle, 5));
  EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(handle, &code);
  EXPECT_EQ(code, 7u);
  CloseHandle(handle);
}

TEST(Win32Thread, WaitAllOnThreadsJoinsThemAll) {
  HANDLE threads[4];
  for (int i = 0; i < 4; ++i) threads[i] = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(i), 0, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
}

TEST(Win32Thread, ThreadIdsDifferAndStayStable) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  // This thread is still alive while the other runs, so the two cannot share an id.
  EXPECT_NE(other, mine);
  EXPECT_NE(other, 0u);
}

TEST(Win32Thread, TlsSlotsArePerThreadAndReadNullAfterReallocation) {
  DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  int here = 1;
  EXPECT_TRUE(TlsSetValue(index, &here));
  // Starts as a non-null pointer, so the null below must come from the other thread's read.
  void* seenElsewhere = &here;
  std::thread([&] { seenElsewhere = TlsGetValue(index); }).join();
  EXPECT_EQ(seenElsewhere, nullptr);
  EXPECT_EQ(TlsGetValue(index), &here);

  EXPECT_TRUE(TlsFree(index));
  // Null is also what an unset slot gives, so the last error tells that the index is no longer
  // allocated.
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DWORD again = TlsAlloc();
  // The same index has to come back, or the next check would not show that the old pointer was
  // cleared.
  EXPECT_EQ(again, index);
  EXPECT_EQ(TlsGetValue(again), nullptr) << "a value from the earlier allocation leaked through";
  TlsFree(again);
}

TEST(Win32Thread, InterlockedOperationsCountExactlyAcrossThreads) {
  LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&counter, 2);
        InterlockedDecrement(&counter);
      }
    });
  for (auto& t : threads) t.join();
  // A round adds 1 + 2 - 1 = 2, so 4 threads of 10000 rounds give 80000 if no update is lost.
  EXPECT_EQ(counter, 80000);
  // The old value is returned whether or not the swap happens. Comparing with 1 changes nothing,
  // comparing with 80000 stores 5, and the exchange then returns that 5.
  EXPECT_EQ(InterlockedCompareExchange(&counter, 5, 1), 80000);
  EXPECT_EQ(InterlockedCompareExchange(&counter, 5, 80000), 80000);
  EXPECT_EQ(InterlockedExchange(&counter, 9), 5);
}

}  // namespace
