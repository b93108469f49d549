/*
 * Turns a UTC time into a millisecond count relative to a reference month, and reads the system
 * clock for it.
 */
#include "flvmuxlib/AbsoluteTime.h"

#include <ctime>

namespace RyxFlvMux {

uint32_t AbsoluteTimeValue(const UtcTime& now, ReferenceMonth& reference) {
  // Fills in only fields still 0 and leaves set alone; until set is true, months stays 0.
  if (reference.year == 0) reference.year = now.year;
  if (reference.month == 0) reference.month = now.month;
  uint32_t months = 0;
  const uint32_t days = now.day - 1;
  const bool after = now.year > reference.year || (now.year == reference.year && now.month >= reference.month);
  // From November 2023 to February 2024: 12 + 2 - 11 = 3 months.
  if (reference.set && reference.month <= 12 && after)
    months = (now.year - reference.year) * 12 + now.month - reference.month;
  // Wraps after about 49.7 days.
  return ((((months * 30 + days) * 24 + now.hour) * 60 + now.minute) * 60 + now.second) * 1000 + now.millisecond;
}

UtcTime CurrentUtcTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  return {uint32_t(utc.tm_year + 1900), uint32_t(utc.tm_mon + 1), uint32_t(utc.tm_mday), uint32_t(utc.tm_hour),
          uint32_t(utc.tm_min),          uint32_t(utc.tm_sec),     uint32_t(now.tv_nsec / 1000000)};
}

}  // namespace RyxFlvMux
