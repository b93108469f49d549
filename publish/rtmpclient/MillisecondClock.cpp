/*
 * Scales the performance counter to milliseconds that wrap to 0 after 0x7FFFFFFF, so differences
 * between two readings need the same 31-bit mask.
 */
#include "publish/rtmpclient/MillisecondClock.h"

#include "platform/win32/Clock.h"

namespace rtmpclient {

uint32_t MillisecondClock() {
  static const uint64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return uint64_t(f.QuadPart);
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  // With a frequency of 10000000, a count of 25000000 gives 2 * 1000 + 500 = 2500.
  const uint64_t c = uint64_t(count.QuadPart);
  // Split so that counter x 1000 cannot overflow.
  const uint64_t ms = c / frequency * 1000 + c % frequency * 1000 / frequency;
  return uint32_t(ms & 0x7FFFFFFF);
}

}  // namespace rtmpclient
