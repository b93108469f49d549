/*
 * Turns the system's UTC clock into seconds since 1904 by way of day counts.
 */
#include "media/filewriters/TrackKind.h"

#include "platform/win32/Clock.h"

namespace Tolquin_New {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so a leap day falls at the year's end; January and February
  // belong to the year before.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = unsigned(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era is 400 years, or 146097 days. 1904-01-01 gives 4 * 146097 + 110973 - 719468 = -24107.
  return era * 146097 + int64_t(dayOfEra) - 719468;
}

}  // namespace

uint32_t CurrentTime1904() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  const int64_t days = DaysFromCivil(now.wYear, now.wMonth, now.wDay) - DaysFromCivil(1904, 1, 1);
  // The cast keeps 32 bits, which lasts until February 2040.
  return uint32_t(days * 86400 + now.wHour * 3600 + now.wMinute * 60 + now.wSecond);
}

}  // namespace Tolquin_New
