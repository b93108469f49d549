/*
 * Checks the tick counters against a real 50 ms sleep and the calendar time against the C
 * library's. Upper bounds are loose because a busy machine may oversleep.
 */
#include "platform/win32/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/win32/Thread.h"

namespace {

TEST(Clock, CountersAdvanceWithSleepInTheirUnits) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 10'000'000);
  const ULONGLONG ticksBefore = GetTickCount64();
  const DWORD timeBefore = timeGetTime();
  QueryPerformanceCounter(&before);
  Sleep(50);
  QueryPerformanceCounter(&after);
  // Multiplying first keeps the fraction of a second: 500,000 ticks * 1000 / 10,000,000 is 50,
  // while dividing first would give 0.
  const LONGLONG elapsedMs = (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart;
  EXPECT_GE(elapsedMs, 50);
  EXPECT_LT(elapsedMs, 5000);
  EXPECT_GE(GetTickCount64() - ticksBefore, 49u);
  EXPECT_GE(timeGetTime() - timeBefore, 49u);
  EXPECT_EQ(static_cast<DWORD>(GetTickCount64()) - GetTickCount(), 0u);
}

TEST(Clock, SystemTimeIsTodayInUtc) {
  SYSTEMTIME st{};
  GetSystemTime(&st);
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // tm_year counts from 1900 and tm_mon from 0, while SYSTEMTIME holds the full year and months
  // from 1.
  EXPECT_EQ(st.wYear, utc.tm_year + 1900);
  EXPECT_EQ(st.wMonth, utc.tm_mon + 1);
  EXPECT_EQ(st.wDayOfWeek, utc.tm_wday);
  EXPECT_LT(st.wMilliseconds, 1000);
  SYSTEMTIME local{};
  GetLocalTime(&local);
  EXPECT_GE(local.wDay, 1);
  EXPECT_LE(local.wDay, 31);
}

}  // namespace
