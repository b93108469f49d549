#pragma once
// Which SIMD set the processor offers, and how fast its clock runs.
//
// Forcing the plain set: the environment variable LV_SIMD=plain makes GetSimdSupport report no
// MMX, SSE or SSE2, so every caller that chooses between plain and SIMD members takes the plain
// ones; LV_SIMD=auto (or unset, or any other value) reports what the processor offers.
// OverrideSimdSupport does the same from code (tests) and wins over the environment.

#include <cstdint>

namespace ryxds {

struct CpuFeatureFlags {
  int mmx = 0;
  int sse = 0;
  int sse2 = 0;
};

// Writes 1 or 0 to each of the three and returns the SSE2 value. Probes afresh on every call.
int GetSimdSupport(int* mmx, int* sse, int* sse2);

// The processor identification read as the feature rules say; ignores any override.
CpuFeatureFlags ProbeCpuFeatures();

// The feature rules on the identification words: no identification instruction or no leaf 1
// gives nothing; SSE counts only with MMX, SSE2 only with SSE. leaf1Edx is EDX of leaf 1.
CpuFeatureFlags DecodeCpuFeatures(bool hasCpuid, std::uint32_t highestLeaf, std::uint32_t leaf1Edx);

enum class SimdMode {
  Environment,  // follow LV_SIMD (the default)
  Plain,        // report no SIMD set
  Auto,         // report what the processor offers, whatever LV_SIMD says
};
// Test hook: steers every later GetSimdSupport call.
void OverrideSimdSupport(SimdMode mode);

// The processor clock in MHz, snapped to the usual grades; 0 without a performance counter.
// Spins for about 5 ms.
int EstimateCpuMHz();

// The clocks EstimateCpuMHz reads, so that tests can feed it; a false result means "not available".
struct CpuClockSource {
  bool (*queryPerformanceFrequency)(std::uint64_t* frequency);
  bool (*queryPerformanceCounter)(std::uint64_t* counter);
  std::uint32_t (*readTimeStampCounter)();
  std::uint32_t (*milliseconds)();
};
const CpuClockSource& SystemCpuClockSource();
int EstimateCpuMHz(const CpuClockSource& clocks);

// Snaps a measured clock to the nearest multiple of 50 or of 200/3 (666 becomes 667).
int SnapCpuMHz(std::uint32_t measured);

// Low 32 bits of the processor's time-stamp counter.
std::uint32_t ReadTimeStampCounter();

}  // namespace ryxds
