#pragma once
// The absolute-time value of a first packet: milliseconds since the start of the reference month,
// every month counted as 30 days, in wrapping 32-bit arithmetic.
#include <cstdint>

namespace RyxFlvMux {

struct UtcTime {
  uint32_t year, month, day, hour, minute, second, millisecond;
};

struct ReferenceMonth {
  uint32_t month = 0;  // 0: not set yet, filled in from the first reading
  uint32_t year = 0;
  bool set = false;
};

uint32_t AbsoluteTimeValue(const UtcTime& now, ReferenceMonth& reference);
// The current UTC time.
UtcTime CurrentUtcTime();

}  // namespace RyxFlvMux
