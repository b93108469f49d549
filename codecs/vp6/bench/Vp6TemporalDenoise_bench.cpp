// Plain against SIMD members of the temporal noise filter over a 640x480 4:2:0 picture.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codecs/vp6/TemporalDenoise.h"

namespace vp6 {
namespace {

// The member filters the picture in place, so each pass takes the previous pass's output as its
// input. The size 640 x 480 x 3 / 2 is 460800 bytes, luma and chroma in one run.
void Denoise(benchmark::State& state, TemporalDenoiseRowsFn member) {
  const std::size_t size = 640 * 480 * 3 / 2;
  std::vector<std::uint8_t> history(size * kDenoiseHistory + 32), picture(size);
  std::int32_t table[kDenoiseReciprocals];
  FillDenoiseReciprocals(table);
  std::mt19937 rng(1);
  for (auto& p : picture) p = static_cast<std::uint8_t>(rng() % 256);
  unsigned frame = 0;
  for (auto _ : state) {
    const DenoiseView view{history.data(), table, frame};
    member(view, picture.data(), picture.data(), size, 4);
    // Frame number 0 occurs only on the first pass; after that the number runs from 1 to 1000 and
    // wraps to 1, since 1000 % 1000 + 1 = 1.
    frame = frame % 1000 + 1;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK_CAPTURE(Denoise, Plain, TemporalDenoiseRows_C);
BENCHMARK_CAPTURE(Denoise, Mmx, TemporalDenoiseRows_MMX);
BENCHMARK_CAPTURE(Denoise, Sse2, TemporalDenoiseRows_SSE2);

}  // namespace
}  // namespace vp6
