#include "codecs/vp6/CycleClock.h"

#include "media/filters/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#else
#include <chrono>
#endif

namespace vp6 {

std::uint32_t ReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
  // Keeps earlier instructions from drifting past the reading. A fence, not CPUID: under a
  // hypervisor CPUID leaves the guest on every call.
  _mm_lfence();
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
