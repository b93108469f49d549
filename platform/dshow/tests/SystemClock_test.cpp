/*
 * Exercises the reference clock against real time: reading it, a one-shot advice that sets an
 * event, and a periodic advice that releases a semaphore. Each test creates its own clock and uses
 * the current time as the base of its advice. Lower bounds on elapsed time are checked but no
 * upper ones, so a slow machine does not fail the tests.
 */
#include "platform/dshow/SystemClock.h"

#include <gtest/gtest.h>

#include "DShowTestKit.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Synch.h"

namespace lvtest {
namespace {

ComPtr<IReferenceClock> NewClock() {
  ComPtr<IReferenceClock> clock;
  EXPECT_EQ(CreateAggregatable<SystemClock>(nullptr, IID_IReferenceClock, clock.ppv()), S_OK);
  return clock;
}

TEST(SystemClockTest, TimeIsMonotonicIn100NanosecondUnits) {
  ComPtr<IReferenceClock> clock = NewClock();
  REFERENCE_TIME first = 0, second = 0;
  ASSERT_EQ(clock->GetTime(&first), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(clock->GetTime(&second), S_OK);
  // One millisecond is 10000 units, so 20 ms must show as at least 200000.
  EXPECT_GE(second - first, 20 * 10000);
  EXPECT_EQ(clock->GetTime(nullptr), E_POINTER);
}

TEST(SystemClockTest, AdviseTimeSetsTheEventWhenTheTimeComes) {
  ComPtr<IReferenceClock> clock = NewClock();
  // Manual reset, initially unset: a successful wait proves that the clock set it.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  REFERENCE_TIME now = 0;
  clock->GetTime(&now);
  DWORD_PTR cookie = 0;
  ASSERT_EQ(clock->AdviseTime(now, 20 * 10000, reinterpret_cast<HEVENT>(event), &cookie), S_OK);
  // The 20-second limit is only a cap for failure; the advice falls due 20 ms after now.
  EXPECT_EQ(WaitForSingleObject(event, 20000), WAIT_OBJECT_0);
  REFERENCE_TIME later = 0;
  clock->GetTime(&later);
  EXPECT_GE(later - now, 20 * 10000);
  EXPECT_EQ(clock->Unadvise(cookie), S_FALSE) << "a one-shot advice is gone once given";
  EXPECT_EQ(clock->AdviseTime(now, 0, 0, &cookie), E_INVALIDARG);
  CloseHandle(event);
}

TEST(SystemClockTest, AdvisePeriodicReleasesTheSemaphoreUntilUnadvised) {
  ComPtr<IReferenceClock> clock = NewClock();
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1000, nullptr);
  REFERENCE_TIME now = 0;
  clock->GetTime(&now);
  DWORD_PTR cookie = 0;
  ASSERT_EQ(clock->AdvisePeriodic(now, 5 * 10000, reinterpret_cast<HSEMAPHORE>(semaphore), &cookie), S_OK);
  // Each wait takes one count from a semaphore that began at zero, so three successes need three
  // releases.
  for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(WaitForSingleObject(semaphore, 20000), WAIT_OBJECT_0);
  // S_OK, unlike the one-shot case, because a periodic advice stays registered until it is
  // removed.
  EXPECT_EQ(clock->Unadvise(cookie), S_OK);
  EXPECT_EQ(clock->AdvisePeriodic(now, 0, reinterpret_cast<HSEMAPHORE>(semaphore), &cookie), E_INVALIDARG);
  clock.Reset();  // ends the timer thread
  CloseHandle(semaphore);
}

}  // namespace
}  // namespace lvtest
