#pragma once
// A statistics time as the status block and the usage report write it: hours, minutes, seconds.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/win32/WideFormat.h"

// A negative time counts as 0.
inline std::u16string FormatStatisticsTime(int32_t milliseconds) {
  const int32_t ms = std::max<int32_t>(milliseconds, 0);
  return FormatUtf16(u"%d:%02d:%02d", ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000);
}
