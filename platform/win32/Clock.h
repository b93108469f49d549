#pragma once
// Clocks: millisecond ticks since boot, the performance counter, and the wall-clock date.
#include "platform/win32/Types.h"

// Milliseconds of the monotonic clock; wraps after about 49.7 days like on Windows.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();

// The counter runs at 10 MHz (100 ns units, the unit of REFERENCE_TIME) on the monotonic clock.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 = January
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);  // UTC
