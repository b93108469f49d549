/*
 * Checks events, mutexes, semaphores, critical sections and the waits on them, with real threads.
 * Most tests put objects into a known state, wait with a timeout of 0 to probe it without
 * blocking, and use a second thread where ownership matters. Handles closes what a test created,
 * and Eventually bounds the waits for other threads' progress.
 */
#include "platform/win32/Synch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/Thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls until the condition holds or a generous limit passes (the CI machine is loaded).
template <class Condition>
bool Eventually(Condition condition) {
  const auto limit = Clock::now() + std::chrono::seconds(10);
  // The condition is tested before the clock, so one that has become true still counts after the
  // limit.
  while (!condition()) {
    if (Clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Owns the handles of one test. The tests declare it first, so it is destroyed last and closes the
// handles after the threads using them were joined.
class Handles {
 public:
  ~Handles() {
    for (HANDLE h : handles_) CloseHandle(h);
  }
  // A null handle is reported but still stored and returned, so the test goes on.
  HANDLE Add(HANDLE h) {
    EXPECT_NE(h, nullptr);
    handles_.push_back(h);
    return h;
  }
  HANDLE Event(bool manual, bool initial = false) { return Add(CreateEventA(nullptr, manual, initial, nullptr)); }

 private:
  std::vector<HANDLE> handles_;
};

// Starts `count` threads that each wait once on the handle and count their release.
std::vector<std::thread> StartWaiters(HANDLE handle, int count, std::atomic<int>& released) {
  std::vector<std::thread> threads;
  // The threads keep a reference to the counter, so the caller must join them before it goes out
  // of scope.
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&released, handle] {
      if (WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0) ++released;
    });
  return threads;
}

TEST(Synch, AutoResetEventReleasesExactlyOneWaiterPerSet) {
  Handles handles;
  HANDLE event = handles.Event(false);
  std::atomic<int> released{0};
  auto threads = StartWaiters(event, 4, released);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let them block

  SetEvent(event);
  ASSERT_TRUE(Eventually([&] { return released == 1; }));
  // Leaves time for a wrong second release to show up before the count is checked again.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(released, 1);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the release took the signal";

  // An event that merely kept one flag could merge these three sets into one release; the count
  // must go from 1 to 4.
  for (int i = 0; i < 3; ++i) SetEvent(event);  // back to back: each set still wakes one waiter
  EXPECT_TRUE(Eventually([&] { return released == 4; }));
  for (auto& t : threads) t.join();
}

TEST(Synch, ManualResetEventReleasesAllWaitersAndStaysSet) {
  Handles handles;
  HANDLE event = handles.Event(true);
  std::atomic<int> released{0};
  auto threads = StartWaiters(event, 4, released);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SetEvent(event);
  EXPECT_TRUE(Eventually([&] { return released == 4; }));
  for (auto& t : threads) t.join();
  // The four releases left the signal in place; only ResetEvent clears it.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ResetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Synch, WaitAnyReturnsLowestSignalledIndexAndTakesOnlyThatObject) {
  Handles handles;
  HANDLE events[3] = {handles.Event(false), handles.Event(false), handles.Event(false)};
  // The higher index is set first, so the answer 1 below shows that position decides and not the
  // order of setting.
  SetEvent(events[2]);
  SetEvent(events[1]);
  // Takes event 1 and leaves event 2 for the next call; after that nothing is left, and the third
  // call times out.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Synch, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
  Handles handles;
  HANDLE events[2] = {handles.Event(false), handles.Event(false)};
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 20), WAIT_TIMEOUT);
  // This wait itself takes the auto-reset signal, which is why the event is set again below.
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "a partial wait-all must not take the first";

  SetEvent(events[0]);
  // Sets the second event about 30 ms later, so that the wait-all can be blocked with one object
  // ready when the other arrives.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SetEvent(events[1]);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, INFINITE), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT) << "wait-all took both";
}

TEST(Synch, WaitRefusesBadArguments) {
  Handles handles;
  HANDLE event = handles.Event(true, true);
  // The event is manual-reset and already set, so a wait on it could succeed at once: the failure
  // comes from listing it twice.
  HANDLE twice[2] = {event, event};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
  // The array has just two entries, so the count must be refused before the handles are read.
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, 0), WAIT_FAILED);

  // Kept out of Handles, because the test closes it and the destructor would do so again.
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(closed));
  EXPECT_FALSE(CloseHandle(closed));
  // Only unnamed events are supported: the same call with a null name succeeds above.
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// The parameter is the timeout in milliseconds.
class WaitTimeout : public ::testing::TestWithParam<DWORD> {};

TEST_P(WaitTimeout, ReturnsWaitTimeoutNearItsTime) {
  Handles handles;
  // One event of each reset kind, neither of them set, so both wait modes have to run out.
  HANDLE events[2] = {handles.Event(false), handles.Event(true)};
  const DWORD ms = GetParam();
  for (BOOL waitAll : {FALSE, TRUE}) {
    const auto start = Clock::now();
    EXPECT_EQ(WaitForMultipleObjects(2, events, waitAll, ms), WAIT_TIMEOUT);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The wait must not end early, while the upper limit leaves 3 seconds for a loaded machine: 30
    // ms may take from 30 to 3029.
    EXPECT_GE(elapsed, static_cast<long>(ms));
    EXPECT_LT(elapsed, static_cast<long>(ms) + 3000);
  }
}

INSTANTIATE_TEST_SUITE_P(Synch, WaitTimeout, ::testing::Values(0u, 30u, 150u));

TEST(Synch, CriticalSectionIsRecursiveForItsOwner) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  // The attempt needs a thread of its own, since the owner would simply enter one level deeper.
  // The thread gives back what it got and is joined before got is read.
  auto otherTries = [&] {
    BOOL got = FALSE;
    std::thread([&] {
      got = TryEnterCriticalSection(&section);
      if (got) LeaveCriticalSection(&section);
    }).join();
    return got;
  };
  // Two enters need two leaves: the section is refused at depth 2 and at depth 1, and is free at
  // 0.
  EXPECT_FALSE(otherTries());
  LeaveCriticalSection(&section);
  EXPECT_FALSE(otherTries()) << "one level is still held";
  LeaveCriticalSection(&section);
  EXPECT_TRUE(otherTries());
  DeleteCriticalSection(&section);
}

TEST(Synch, MutexIsRecursiveAndOnlyItsOwnerReleasesIt) {
  Handles handles;
  HANDLE mutex = handles.Add(CreateMutexA(nullptr, TRUE, nullptr));  // owned by this thread
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);         // second level

  // Waits from a thread that does not own the mutex and releases it on success, so that no ended
  // thread is left as the owner.
  auto otherWaits = [&](DWORD ms) {
    DWORD result = 0;
    std::thread([&] {
      result = WaitForSingleObject(mutex, ms);
      if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    }).join();
    return result;
  };
  std::thread([&] {
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  }).join();
  // The failed release by the other thread must not have lowered the depth of 2.
  EXPECT_EQ(otherWaits(0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(otherWaits(10), WAIT_TIMEOUT) << "one level is still held";
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(otherWaits(0), WAIT_OBJECT_0);
  EXPECT_FALSE(ReleaseMutex(mutex)) << "not owned any more";
}

TEST(Synch, SemaphoreCountsWaitsAndRefusesOverflow) {
  Handles handles;
  // Starts at 1 with a maximum of 2. One wait takes the count to 0 and the next times out;
  // releasing 2 reports the previous 0 and fills it, so one more would make 3 and is refused.
  HANDLE semaphore = handles.Add(CreateSemaphoreA(nullptr, 1, 2, nullptr));
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  // A start count above the maximum is refused at creation.
  EXPECT_EQ(CreateSemaphoreA(nullptr, 3, 2, nullptr), nullptr);
}

TEST(Synch, SignalObjectAndWaitReleasesOneMutexLevel) {
  Handles handles;
  HANDLE mutex = handles.Add(CreateMutexA(nullptr, FALSE, nullptr));
  HANDLE event = handles.Event(false);
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // The event is not set, so the wait times out, but the release before it has happened: the depth
  // goes from 2 to 1.
  EXPECT_EQ(SignalObjectAndWait(mutex, event, 0, FALSE), WAIT_TIMEOUT);
  DWORD otherResult = 0;
  std::thread([&] { otherResult = WaitForSingleObject(mutex, 0); }).join();
  EXPECT_EQ(otherResult, WAIT_TIMEOUT) << "only one of two levels was released";
  EXPECT_TRUE(ReleaseMutex(mutex));
  std::thread([&] {
    // The mutex is free but not owned by this thread, so the release fails and so does the whole
    // call.
    EXPECT_EQ(SignalObjectAndWait(mutex, event, 0, FALSE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  }).join();
}

// The allocator's pattern: take the lock, find the pool empty, release the lock and wait for
// the released event in one step, then retake the lock. A wake-up lost in between would hang.
TEST(Synch, SignalObjectAndWaitLosesNoWakeUpUnderStress) {
  Handles handles;
  HANDLE mutex = handles.Add(CreateMutexA(nullptr, FALSE, nullptr));
  HANDLE released = handles.Event(false);
  // Two slots for six threads, so threads regularly find the pool empty and have to wait.
  int free = 2;  // guarded by the mutex
  constexpr int kThreads = 6;
  constexpr int kRounds = 2000;
  std::atomic<int> done{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        WaitForSingleObject(mutex, INFINITE);
        // A loop and not a single test: between the event and retaking the mutex another thread
        // may take the slot, and a set that found no waiter leaves a signal behind for a later
        // wait.
        while (free == 0) {
          // ASSERT leaves only this thread's lambda, so a failure also shows as a missing count in
          // done.
          ASSERT_EQ(SignalObjectAndWait(mutex, released, 10000, FALSE), WAIT_OBJECT_0) << "lost wake-up";
          WaitForSingleObject(mutex, INFINITE);
        }
        --free;
        ReleaseMutex(mutex);

        WaitForSingleObject(mutex, INFINITE);
        ++free;
        // Set while the mutex is held, so a thread that saw no free slot has already begun its
        // release-and-wait step.
        SetEvent(released);
        ReleaseMutex(mutex);
      }
      ++done;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, kThreads);
  // Each of the 6 * 2000 rounds takes one slot and returns it, so the count ends where it began.
  EXPECT_EQ(free, 2);
}

}  // namespace
