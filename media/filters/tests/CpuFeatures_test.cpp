/*
 * Checks how processor features are decoded, how they can be overridden, and how the clock rate is
 * estimated. Decoding is tested on given register values. The override tests change process state,
 * the LV_SIMD variable and the hook, and put both back. The estimator runs on a scripted clock, so
 * its results are exact, and once on the real machine.
 */
#include "media/filters/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ryxds {
namespace {

// Bit positions in EDX as CPUID leaf 1 reports them.
constexpr std::uint32_t kMmx = 1u << 23;
constexpr std::uint32_t kSse = 1u << 25;
constexpr std::uint32_t kSse2 = 1u << 26;

struct DecodeCase {
  bool hasCpuid;
  std::uint32_t highestLeaf;
  std::uint32_t edx;
  int mmx, sse, sse2;
};

TEST(CpuFeaturesTest, DecodesEachFeatureOnlyAfterItsPredecessor) {
  const DecodeCase cases[] = {
      {false, 13, kMmx | kSse | kSse2, 0, 0, 0},  // no identification instruction
      {true, 0, kMmx | kSse | kSse2, 0, 0, 0},    // no leaf 1
      {true, 1, kMmx | kSse | kSse2, 1, 1, 1},
      {true, 1, kMmx | kSse2, 1, 0, 0},  // SSE2 without SSE counts as absent
      {true, 1, kSse | kSse2, 0, 0, 0},  // nothing without MMX
      {true, 1, kMmx, 1, 0, 0},
      {true, 1, kMmx | kSse, 1, 1, 0},
      {true, 7, 0, 0, 0, 0},
  };
  for (const DecodeCase& c : cases) {
    const CpuFeatureFlags flags = DecodeCpuFeatures(c.hasCpuid, c.highestLeaf, c.edx);
    EXPECT_EQ(flags.mmx, c.mmx) << std::hex << c.edx;
    EXPECT_EQ(flags.sse, c.sse) << std::hex << c.edx;
    EXPECT_EQ(flags.sse2, c.sse2) << std::hex << c.edx;
  }
}

TEST(CpuFeaturesTest, SnapsToTheUsualClockGrades) {
  // Rates move to a nearby grade, up or down; those already on one stay unchanged, and 0 stays 0.
  const std::pair<std::uint32_t, int> cases[] = {
      {1995, 2000}, {2660, 2666}, {666, 667}, {1010, 1000}, {0, 0},
      {1333, 1333}, {3000, 3000}, {2400, 2400}, {1866, 1866}, {5010, 5000},
  };
  for (const auto& [measured, snapped] : cases) {
    EXPECT_EQ(SnapCpuMHz(measured), snapped) << measured;
  }
}

class SimdOverrideTest : public ::testing::Test {
 protected:
  // Both the hook and the variable outlive a test, and either would change what the next one
  // reads.
  void TearDown() override {
    OverrideSimdSupport(SimdMode::Environment);
    unsetenv("LV_SIMD");
  }
  static CpuFeatureFlags Reported() {
    CpuFeatureFlags f;
    const int result = GetSimdSupport(&f.mmx, &f.sse, &f.sse2);
    // The return value must repeat the SSE2 flag; this is checked each time a test reads the
    // flags.
    EXPECT_EQ(result, f.sse2);
    return f;
  }
};

TEST_F(SimdOverrideTest, ReportsTheProbeByDefault) {
  unsetenv("LV_SIMD");
  const CpuFeatureFlags probed = ProbeCpuFeatures();
  const CpuFeatureFlags reported = Reported();
  EXPECT_EQ(reported.mmx, probed.mmx);
  EXPECT_EQ(reported.sse, probed.sse);
  EXPECT_EQ(reported.sse2, probed.sse2);
#if defined(__x86_64__)
  EXPECT_EQ(reported.sse2, 1);  // every x86-64 processor has SSE2
#endif
}

TEST_F(SimdOverrideTest, EnvironmentForcesThePlainSet) {
  setenv("LV_SIMD", "plain", 1);
  const CpuFeatureFlags reported = Reported();
  EXPECT_EQ(reported.mmx + reported.sse + reported.sse2, 0);
  // Changing the variable within one process must take effect, so an earlier answer may not be
  // kept.
  setenv("LV_SIMD", "auto", 1);
  EXPECT_EQ(Reported().sse2, ProbeCpuFeatures().sse2);
}

TEST_F(SimdOverrideTest, HookWinsOverTheEnvironment) {
  setenv("LV_SIMD", "plain", 1);
  // The hook is tried in both directions: Auto against a variable that says plain, then Plain with
  // no variable set.
  OverrideSimdSupport(SimdMode::Auto);
  EXPECT_EQ(Reported().mmx, ProbeCpuFeatures().mmx);
  unsetenv("LV_SIMD");
  OverrideSimdSupport(SimdMode::Plain);
  const CpuFeatureFlags reported = Reported();
  EXPECT_EQ(reported.mmx + reported.sse + reported.sse2, 0);
}

// A scripted clock: the time-stamp counter runs at stampRate ticks per performance tick.
struct FakeClock {
  static inline bool haveFrequency = true;
  static inline std::uint64_t frequency = 1000000000u;
  static inline std::uint64_t counter = 0;
  static inline std::uint64_t counterStep = 0;
  static inline std::uint32_t stamp = 0;
  static inline std::uint32_t stampStep = 0;
  static inline std::uint32_t ms = 0;
  static inline int counterReads = 0;

  static bool Frequency(std::uint64_t* f) {
    *f = frequency;
    return haveFrequency;
  }
  // The value depends on how often it was read, so two successive readings are counterStep apart.
  static bool Counter(std::uint64_t* c) {
    *c = counter + counterStep * static_cast<std::uint64_t>(counterReads++);
    return true;
  }
  static std::uint32_t Stamp() {
    const std::uint32_t now = stamp;
    stamp += stampStep;
    return now;
  }
  // Moves on by one per read, so a loop waiting on it ends and ms shows how many reads there were.
  static std::uint32_t Milliseconds() { return ms++; }
  static constexpr CpuClockSource kSource{Frequency, Counter, Stamp, Milliseconds};
};

class EstimateCpuMHzTest : public ::testing::Test {
 protected:
  // The clock's fields are static and shared by the tests. These defaults put 5000000 ticks at 1
  // GHz, or 5 ms, between two counter readings.
  void SetUp() override {
    FakeClock::haveFrequency = true;
    FakeClock::frequency = 1000000000u;
    FakeClock::counter = 0;
    FakeClock::counterStep = 5000000;
    FakeClock::stamp = 0;
    FakeClock::stampStep = 0;
    FakeClock::ms = 0;
    FakeClock::counterReads = 0;
  }
};

TEST_F(EstimateCpuMHzTest, NoPerformanceCounterGivesZero) {
  FakeClock::haveFrequency = false;
  EXPECT_EQ(EstimateCpuMHz(FakeClock::kSource), 0);
}

TEST_F(EstimateCpuMHzTest, MeasuresAndSnaps) {
  FakeClock::stampStep = 9975000;  // 1995 MHz over 5 ms
  EXPECT_EQ(EstimateCpuMHz(FakeClock::kSource), 2000);
}

TEST_F(EstimateCpuMHzTest, UsesOnlyTheLowHalvesOfTheCounters) {
  // 0xFFFFFFF0 + 50000 wraps to 49984, yet the 32-bit difference is still 50000. At 10 MHz that is
  // 5 ms, and 13300000 stamps in 5 ms make 2660 MHz. The full 64-bit frequency would give a far
  // shorter time and a far higher clock.
  FakeClock::counter = 0x00000001FFFFFFF0ull;  // the low half wraps between the readings
  FakeClock::frequency = 0x0000000100000000ull + 10000000u;  // only 10 MHz in the low half
  FakeClock::counterStep = 50000;
  FakeClock::stamp = 0xFFFFFF00u;
  FakeClock::stampStep = 13300000;  // 2660 MHz
  EXPECT_EQ(EstimateCpuMHz(FakeClock::kSource), 2666);
}

TEST_F(EstimateCpuMHzTest, DoesNotWaitWhenTheMillisecondClockWouldOverflow) {
  // So close to the top that adding a waiting time would wrap round, and a loop comparing against
  // the wrapped end could misjudge it.
  FakeClock::ms = UINT32_MAX - 2;
  FakeClock::stampStep = 5000000;  // 1000 MHz
  EXPECT_EQ(EstimateCpuMHz(FakeClock::kSource), 1000);
  EXPECT_EQ(FakeClock::ms, UINT32_MAX - 1);  // read once, no busy wait
}

TEST(EstimateCpuMHzOnThisMachine, GivesAPlausibleClock) {
  // Uses the real clock, so only wide bounds hold; a result of 0, meaning no performance counter,
  // fails the lower one.
  const int mhz = EstimateCpuMHz();
  EXPECT_GT(mhz, 100);
  EXPECT_LT(mhz, 20000);
}

}  // namespace
}  // namespace ryxds
