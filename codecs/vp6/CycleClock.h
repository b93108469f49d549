#pragma once
// The codec's one clock: processor ticks, read through a replaceable counter so that tests see
// fixed timings.

#include <cstdint>

namespace vp6 {

// Fences the instruction stream, then reads the low 32 bits of its time-stamp counter (a monotonic
// clock in nanoseconds where there is no such counter).
std::uint32_t ReadCycleCounter();

struct CodecClock {
  std::uint32_t (*readCycleCounter)() = ReadCycleCounter;
  std::uint32_t ticksPerMicrosecond = 1;  // EstimateCpuMHz, at least 1

  std::uint32_t Now() const { return readCycleCounter(); }
  // Whole microseconds since an earlier reading (the counter may wrap once).
  std::uint32_t MicrosecondsSince(std::uint32_t start) const {
    return (Now() - start) / (ticksPerMicrosecond ? ticksPerMicrosecond : 1);
  }
};

// The clock of the running processor: its measured ticks per microsecond.
CodecClock ProcessorClock();

// Timing average: (7 x old + value) / 8, the first value taken as it is.
inline std::uint32_t UpdateTimeAverage(std::uint32_t average, std::uint32_t value, bool first) {
  return first ? value : static_cast<std::uint32_t>((7ull * average + value) / 8);
}

}  // namespace vp6
