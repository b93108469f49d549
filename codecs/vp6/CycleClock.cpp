#include "codecs/vp6/CycleClock.h"

#include "media/filters/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#else
#include <chrono>
#endif

namespace vp6 {

std::uint32_t ReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);  // keeps earlier instructions from drifting past the reading
  return ryxds::ReadTimeStampCounter();
#else
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
#endif
}

CodecClock ProcessorClock() {
  static const int mhz = ryxds::EstimateCpuMHz();
  CodecClock clock;
#if defined(__x86_64__) || defined(__i386__)
  clock.ticksPerMicrosecond = mhz > 0 ? static_cast<std::uint32_t>(mhz) : 1;
#else
  clock.ticksPerMicrosecond = 1000;  // nanoseconds
#endif
  return clock;
}

}  // namespace vp6
