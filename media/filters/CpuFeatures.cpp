/*
 * Reports the processor's SIMD features and estimates its clock rate. GetSimdSupport applies the
 * override or LV_SIMD first and only then probes, while ProbeCpuFeatures reads the hardware and
 * leaves the dependency rules to DecodeCpuFeatures. EstimateCpuMHz counts time-stamp ticks over a
 * short spin, scales them by the performance counter and snaps the result. The override mode is
 * the only state that changes.
 */
#include "CpuFeatures.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define LV_HAVE_CPUID 1
#endif

namespace ryxds {

namespace {

// Constant-initialised, so the converter registration that runs during static initialisation
// already reads a valid mode.
std::atomic<SimdMode> g_simdMode{SimdMode::Environment};

bool SimdForcedPlain() {
  switch (g_simdMode.load(std::memory_order_relaxed)) {
    case SimdMode::Plain:
      return true;
    case SimdMode::Auto:
      return false;
    case SimdMode::Environment:
      break;
  }
  const char* value = std::getenv("LV_SIMD");
  return value != nullptr && std::strcmp(value, "plain") == 0;
}

std::uint64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// The monotonic clock stands in for the performance counter, at one tick per nanosecond.
bool SystemPerformanceFrequency(std::uint64_t* frequency) {
  *frequency = 1000000000u;
  return true;
}

bool SystemPerformanceCounter(std::uint64_t* counter) {
  *counter = MonotonicNanoseconds();
  return true;
}

std::uint32_t SystemMilliseconds() {
  return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1000000u);
}

}  // namespace

CpuFeatureFlags DecodeCpuFeatures(bool hasCpuid, std::uint32_t highestLeaf, std::uint32_t leaf1Edx) {
  CpuFeatureFlags flags;
  if (!hasCpuid || highestLeaf == 0) {
    return flags;
  }
  // Each flag depends on the one before: with bits 23 and 26 set but 25 clear, only mmx is 1.
  flags.mmx = (leaf1Edx >> 23) & 1;
  flags.sse = flags.mmx ? (leaf1Edx >> 25) & 1 : 0;
  flags.sse2 = flags.sse ? (leaf1Edx >> 26) & 1 : 0;
  return flags;
}

CpuFeatureFlags ProbeCpuFeatures() {
#ifdef LV_HAVE_CPUID
  // __get_cpuid_max does the identification-flag toggle test where the instruction may be absent.
  const unsigned highest = __get_cpuid_max(0, nullptr);
  // Leaf 1 may be queried only when the highest leaf is at least 1.
  if (highest == 0) {
    return DecodeCpuFeatures(false, 0, 0);
  }
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  return DecodeCpuFeatures(true, highest, edx);
#else
  return DecodeCpuFeatures(false, 0, 0);
#endif
}

// Choices already made stay as they are: stored kernels change only when their select function
// runs again, and registered converters are not replaced.
void OverrideSimdSupport(SimdMode mode) {
  g_simdMode.store(mode, std::memory_order_relaxed);
}

int GetSimdSupport(int* mmx, int* sse, int* sse2) {
  const CpuFeatureFlags flags = SimdForcedPlain() ? CpuFeatureFlags{} : ProbeCpuFeatures();
  *mmx = flags.mmx;
  *sse = flags.sse;
  *sse2 = flags.sse2;
  return flags.sse2;
}

std::uint32_t ReadTimeStampCounter() {
#ifdef LV_HAVE_CPUID
  return static_cast<std::uint32_t>(__rdtsc());
#else
  // Without a time-stamp counter the nanosecond clock serves, so the estimate reads 1000.
  return static_cast<std::uint32_t>(MonotonicNanoseconds());
#endif
}

// Works in 64 bits so that 3 * m cannot overflow. For 2660, a is 2650 and b is 8000 / 3 = 2666, so
// b wins by 6 against 10. A tie goes to b, and 0 stays 0.
int SnapCpuMHz(std::uint32_t measured) {
  const std::uint64_t m = measured;
  const std::uint64_t a = ((m + 25) / 50) * 50;
  const std::uint64_t b = (((3 * m + 100) / 200) * 200) / 3;
  const auto distance = [m](std::uint64_t v) { return v > m ? v - m : m - v; };
  if (distance(a) < distance(b)) {
    return static_cast<int>(a);
  }
  return b == 666 ? 667 : static_cast<int>(b);
}

const CpuClockSource& SystemCpuClockSource() {
  static const CpuClockSource source{SystemPerformanceFrequency, SystemPerformanceCounter,
                                     ReadTimeStampCounter, SystemMilliseconds};
  return source;
}

int EstimateCpuMHz(const CpuClockSource& clocks) {
  std::uint32_t measured = 0;
  std::uint64_t frequency = 0;
  if (clocks.queryPerformanceFrequency(&frequency)) {
    std::uint64_t counter0 = 0;
    std::uint64_t counter1 = 0;
    const bool haveCounter0 = clocks.queryPerformanceCounter(&counter0);
    const std::uint32_t stamp0 = clocks.readTimeStampCounter();
    const std::uint32_t t0 = clocks.milliseconds();
    // Keeps t0 + 5 from wrapping. Closer to the limit the wait is skipped, and the interval is
    // just the time between the two readings.
    if (t0 <= UINT32_MAX - 5) {
      while (clocks.milliseconds() < t0 + 5) {
      }
    }
    const bool haveCounter1 = clocks.queryPerformanceCounter(&counter1);
    const std::uint32_t stamp1 = clocks.readTimeStampCounter();
    // Only the low halves take part, as 32-bit unsigned values.
    const auto ticks = static_cast<std::uint32_t>(counter1 - counter0);
    if (haveCounter0 && haveCounter1 && ticks != 0) {
      // Unsigned subtraction stays right across one wrap of the stamp. For example, 15,000,000
      // stamps over 5,000,000 ticks at 1,000,000,000 ticks per second give 3000 MHz.
      const double mhz = static_cast<double>(static_cast<std::uint32_t>(stamp1 - stamp0)) *
                         static_cast<double>(static_cast<std::uint32_t>(frequency)) / static_cast<double>(ticks) /
                         1000000.0;
      // Converting a double beyond the 32-bit range would be undefined, so it is capped first.
      measured = mhz >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(mhz);
    }
  }
  return SnapCpuMHz(measured);
}

int EstimateCpuMHz() {
  return EstimateCpuMHz(SystemCpuClockSource());
}

}  // namespace ryxds
