/*
 * Answers the Windows clock calls from two clock_gettime clocks. The tick counts and the
 * performance counter read CLOCK_MONOTONIC, so setting the system time does not move them; the two
 * date calls read CLOCK_REALTIME. No state is kept here between calls, so they need no order.
 */
#include "platform/win32/Clock.h"

#include <ctime>

namespace {

constexpr LONGLONG kCounterFrequency = 10'000'000;

timespec Now(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now;
}

ULONGLONG MonotonicMilliseconds() {
  timespec now = Now(CLOCK_MONOTONIC);
  return static_cast<ULONGLONG>(now.tv_sec) * 1000 + static_cast<ULONGLONG>(now.tv_nsec / 1'000'000);
}

void Fill(SYSTEMTIME* time, const std::tm& fields, long nanoseconds) {
  // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  time->wYear = static_cast<WORD>(fields.tm_year + 1900);
  time->wMonth = static_cast<WORD>(fields.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
  time->wDay = static_cast<WORD>(fields.tm_mday);
  time->wHour = static_cast<WORD>(fields.tm_hour);
  time->wMinute = static_cast<WORD>(fields.tm_min);
  time->wSecond = static_cast<WORD>(fields.tm_sec);
  time->wMilliseconds = static_cast<WORD>(nanoseconds / 1'000'000);
}

}  // namespace

// The cast keeps the low 32 bits, so the time between two readings must be taken in DWORD
// arithmetic to come out right across the wrap.
DWORD GetTickCount() { return static_cast<DWORD>(MonotonicMilliseconds()); }

ULONGLONG GetTickCount64() { return MonotonicMilliseconds(); }

DWORD timeGetTime() { return static_cast<DWORD>(MonotonicMilliseconds()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  timespec now = Now(CLOCK_MONOTONIC);
  // With tv_sec 2 and tv_nsec 500 this gives 20,000,000 + 5 = 20,000,005; anything below 100 ns is
  // dropped.
  count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * kCounterFrequency + now.tv_nsec / 100;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = kCounterFrequency;
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* time) {
  timespec now = Now(CLOCK_REALTIME);
  std::tm fields{};
  localtime_r(&now.tv_sec, &fields);
  Fill(time, fields, now.tv_nsec);
}

void GetSystemTime(SYSTEMTIME* time) {
  timespec now = Now(CLOCK_REALTIME);
  std::tm fields{};
  gmtime_r(&now.tv_sec, &fields);
  Fill(time, fields, now.tv_nsec);
}
