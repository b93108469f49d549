// The deinterlace filter's blend on 1280x720 I420 frames, with the plain reference and the SSE2
// member, in frames per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "media/filters/CpuFeatures.h"
#include "media/filters/DeinterlacePlane.h"

namespace {

void Planar(benchmark::State& state, ryxds::SimdMode mode) {
  constexpr int kWidth = 1280, kHeight = 720;
  ryxds::OverrideSimdSupport(mode);
  ryxds::SelectDeinterlacePlane();
  std::vector<std::uint8_t> in(kWidth * kHeight * 3 / 2), out(in.size());
  std::mt19937 rng(1);
  for (auto& b : in) b = static_cast<std::uint8_t>(rng());
  for (auto _ : state) {
    ryxds::DeinterlacePlanar(in.data(), out.data(), kWidth, kHeight, 2);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment);
  ryxds::SelectDeinterlacePlane();
}

BENCHMARK_CAPTURE(Planar, I420_1280x720_plain, ryxds::SimdMode::Plain);
BENCHMARK_CAPTURE(Planar, I420_1280x720_simd, ryxds::SimdMode::Auto);

}  // namespace
