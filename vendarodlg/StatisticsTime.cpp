/*
 * Turns milliseconds into h:mm:ss text, dropping the part of a second.
 */
#include "vendarodlg/StatisticsTime.h"

#include <algorithm>

#include "platform/win32/WideFormat.h"

std::u16string FormatStatisticsTime(int32_t milliseconds) {
  const int32_t ms = std::max<int32_t>(milliseconds, 0);
  // 3725999 gives 1 hour, 125999 / 60000 = 2 minutes and 5999 / 1000 = 5 seconds: "1:02:05".
  return FormatUtf16(u"%d:%02d:%02d", ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000);
}
