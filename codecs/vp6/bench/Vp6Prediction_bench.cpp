// Plain against SIMD members of the prediction layer: one 8x8 (or 16x16) block, or one line, per iteration.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/vp6/BlockErrorKernels.h"
#include "codecs/vp6/FilteredBlockSad.h"
#include "codecs/vp6/LoopFilter.h"
#include "codecs/vp6/ScalingKernels.h"
#include "codecs/vp6/SubpelPrediction.h"

namespace vp6 {
namespace {

// Times the prediction, block error and scaling kernels, with one loop per function type and the
// plain, MMX or SSE2 member captured as an argument. Apart from the edge filter, which works on a
// small local array, the loops share one Samples object with random pixels, built on the first
// call to Data(). Block kernels take pointers inside a 64-byte-wide plane, and the scalers take
// whole lines. Kernels that fill a buffer have that buffer marked as used, while those that return
// a number have the result marked instead.
constexpr int kStride = 64;
constexpr int kLine = 640;  // samples of one scaled line

// The planes are 64 by 32 pixels. The line buffers hold 640 * 8 * 2 = 10240 bytes, which is
// sixteen lines of 640 samples.
struct Samples {
  std::vector<std::uint8_t> reference = std::vector<std::uint8_t>(kStride * 32);
  std::vector<std::uint8_t> source = std::vector<std::uint8_t>(kStride * 32);
  std::vector<std::uint8_t> lines = std::vector<std::uint8_t>(kLine * 8 * 2);
  std::vector<std::uint8_t> out = std::vector<std::uint8_t>(kLine * 8 * 2);
  // Only these two arrays have a promised 16-byte alignment; the vectors get what their allocator
  // gives.
  alignas(16) std::array<std::int16_t, 64> prediction{};
  alignas(16) std::array<std::uint8_t, 64> block{};

  // Fills the three input buffers and leaves out at zero. The fixed seed keeps the pixels the same
  // from run to run with one standard library.
  Samples() {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> pixel(0, 255);
    for (auto* v : {&reference, &source, &lines})
      for (auto& p : *v) p = static_cast<std::uint8_t>(pixel(rng));
    BuildLoopFilterLimitQuads();
  }
  // Starts at row 8, column 8, which is byte 8 * 64 + 8 = 520, so a filter may read up to eight
  // pixels above or to the left of the block and stay inside the plane. As 520 is 8 more than a
  // multiple of 16, the pointer is not 16-byte aligned when the buffer itself is.
  const std::uint8_t* Reference() const { return reference.data() + 8 * kStride + 8; }
  const std::uint8_t* Source() const { return source.data() + 8 * kStride + 8; }
};

Samples& Data() {
  static Samples samples;
  return samples;
}

void BM_PredictionEdgeFilter(benchmark::State& state, PredictionEdgeFilterFn member) {
  std::array<std::uint8_t, 16 * 16> area;
  // Gives a shallow sawtooth from 100 to 106. Since 16 % 7 is 2, each row is shifted against the
  // one above (row 0 starts at 100, row 1 at 102), so there are steps in both directions.
  for (std::size_t i = 0; i < area.size(); ++i) area[i] = static_cast<std::uint8_t>(100 + i % 7);
  for (auto _ : state) {
    // The pointer is at row 2, column 2 (byte 34), leaving two pixels before it on either axis.
    // The member gets no other buffer, so what it changes in area is the input of the next
    // iteration.
    member(20, area.data() + 2 * 16 + 2, 16);
    benchmark::DoNotOptimize(area);
  }
}
BENCHMARK_CAPTURE(BM_PredictionEdgeFilter, Cols_C, PredictionEdgeFilterCols_C);
BENCHMARK_CAPTURE(BM_PredictionEdgeFilter, Cols_MMX, PredictionEdgeFilterCols_MMX);
BENCHMARK_CAPTURE(BM_PredictionEdgeFilter, Rows_C, PredictionEdgeFilterRows_C);
BENCHMARK_CAPTURE(BM_PredictionEdgeFilter, Rows_MMX, PredictionEdgeFilterRows_MMX);

// Diagonal, the dearest case.
void BM_PredictSubpel8x8(benchmark::State& state, PredictSubpel8x8Fn member, bool bicubic) {
  Samples& s = Data();
  for (auto _ : state) {
    // The second pointer lies 64 + 1 = 65 bytes after the first, one row down and one column
    // right, which makes the case diagonal.
    member(s.Reference(), s.Reference() + kStride + 1, s.prediction.data(), kStride, 3, 5, bicubic, 7);
    benchmark::DoNotOptimize(s.prediction);
  }
}
// The last argument becomes bicubic, so the same member is timed once with each filter.
BENCHMARK_CAPTURE(BM_PredictSubpel8x8, Bicubic_C, PredictSubpel8x8_C, true);
BENCHMARK_CAPTURE(BM_PredictSubpel8x8, Bicubic_MMX, PredictSubpel8x8_MMX, true);
BENCHMARK_CAPTURE(BM_PredictSubpel8x8, Bicubic_SSE2, PredictSubpel8x8_SSE2, true);
BENCHMARK_CAPTURE(BM_PredictSubpel8x8, Bilinear_C, PredictSubpel8x8_C, false);
BENCHMARK_CAPTURE(BM_PredictSubpel8x8, Bilinear_MMX, PredictSubpel8x8_MMX, false);
BENCHMARK_CAPTURE(BM_PredictSubpel8x8, Bilinear_SSE2, PredictSubpel8x8_SSE2, false);

void BM_FilterBlockBilinear(benchmark::State& state, FilterBlockBilinearFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    // Here the second pointer is 63 bytes on, one row down and one column left, the opposite
    // diagonal to the one above. The 64 bytes of block hold eight rows of eight with no gap.
    member(s.Reference(), s.Reference() + kStride - 1, s.block.data(), kStride, 4, 2);
    benchmark::DoNotOptimize(s.block);
  }
}
BENCHMARK_CAPTURE(BM_FilterBlockBilinear, C, FilterBlockBilinear_C);
BENCHMARK_CAPTURE(BM_FilterBlockBilinear, MMX, FilterBlockBilinear_MMX);
BENCHMARK_CAPTURE(BM_FilterBlockBilinear, SSE2, FilterBlockBilinear_SSE2);

// The kernel's result is its return value, so that is what DoNotOptimize keeps alive; otherwise a
// call whose result goes unused could be removed.
void BM_FilteredBlockSad8(benchmark::State& state, FilteredBlockSad8Fn member) {
  Samples& s = Data();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        member(s.Source(), kStride, s.Reference(), s.Reference() + kStride + 1, kStride, 4, 2, kFullSadThreshold));
}
BENCHMARK_CAPTURE(BM_FilteredBlockSad8, C, FilteredBlockSad8_C);
BENCHMARK_CAPTURE(BM_FilteredBlockSad8, MMX, FilteredBlockSad8_MMX);
BENCHMARK_CAPTURE(BM_FilteredBlockSad8, SSE2, FilteredBlockSad8_SSE2);

// Full SADs: the plain members' early exit does not fire at this threshold.
void BM_BlockSad(benchmark::State& state, BlockSad8Fn member) {
  Samples& s = Data();
  for (auto _ : state)
    benchmark::DoNotOptimize(member(s.Source(), kStride, s.Reference(), kStride, 0, kFullSadThreshold));
}
// Both block sizes share one function type. A 16x16 block covers rows and columns 8 to 23, still
// inside the plane, and compares 256 pixels against 64, so rows are comparable only within one
// size.
BENCHMARK_CAPTURE(BM_BlockSad, Sad16_C, BlockSad16_C);
BENCHMARK_CAPTURE(BM_BlockSad, Sad16_SSE2, BlockSad16_SSE2);
BENCHMARK_CAPTURE(BM_BlockSad, Sad8_C, BlockSad8_C);
BENCHMARK_CAPTURE(BM_BlockSad, Sad8_MMX, BlockSad8_MMX);
BENCHMARK_CAPTURE(BM_BlockSad, Sad8_SSE2, BlockSad8_SSE2);

void BM_BlockDiffVariance8(benchmark::State& state, BlockDiffVariance8Fn member) {
  Samples& s = Data();
  for (auto _ : state) benchmark::DoNotOptimize(member(s.Source(), kStride, s.Reference(), kStride));
}
BENCHMARK_CAPTURE(BM_BlockDiffVariance8, C, BlockDiffVariance8_C);
BENCHMARK_CAPTURE(BM_BlockDiffVariance8, MMX, BlockDiffVariance8_MMX);
BENCHMARK_CAPTURE(BM_BlockDiffVariance8, SSE2, BlockDiffVariance8_SSE2);

void BM_MacroblockVariance(benchmark::State& state, MacroblockVarianceFn member) {
  Samples& s = Data();
  for (auto _ : state) benchmark::DoNotOptimize(member(s.Source(), kStride));
}
BENCHMARK_CAPTURE(BM_MacroblockVariance, C, MacroblockVariance_C);
BENCHMARK_CAPTURE(BM_MacroblockVariance, SSE2, MacroblockVariance_SSE2);

void BM_HorizontalScale(benchmark::State& state, HorizontalScaleFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    // Even when a ratio turns 640 samples into 1280, the result fits easily in the 10240 bytes of
    // out.
    member(s.lines.data(), kLine, s.out.data());
    benchmark::DoNotOptimize(s.out);
  }
}
BENCHMARK_CAPTURE(BM_HorizontalScale, 1To2_C, HorizontalScale1To2_C);
BENCHMARK_CAPTURE(BM_HorizontalScale, 1To2_MMX, HorizontalScale1To2_MMX);
BENCHMARK_CAPTURE(BM_HorizontalScale, 4To5_C, HorizontalScale4To5_C);
BENCHMARK_CAPTURE(BM_HorizontalScale, 4To5_MMX, HorizontalScale4To5_MMX);
BENCHMARK_CAPTURE(BM_HorizontalScale, 2To1_C, HorizontalScale2To1_C);
BENCHMARK_CAPTURE(BM_HorizontalScale, 2To1_MMX, HorizontalScale2To1_MMX);
BENCHMARK_CAPTURE(BM_HorizontalScale, 5To4_C, HorizontalScale5To4_C);

void BM_VerticalUpscale(benchmark::State& state, VerticalUpscaleFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    // Works in place: the lines read and the lines written are both in out, so the data is what
    // earlier calls or benchmarks left there, or zeros at the start.
    member(s.out.data(), kLine, kLine);
    benchmark::DoNotOptimize(s.out);
  }
}
BENCHMARK_CAPTURE(BM_VerticalUpscale, 4To5_C, VerticalScale4To5_C);
BENCHMARK_CAPTURE(BM_VerticalUpscale, 4To5_MMX, VerticalScale4To5_MMX);
BENCHMARK_CAPTURE(BM_VerticalUpscale, 1To2_C, VerticalScale1To2_C);
BENCHMARK_CAPTURE(BM_VerticalUpscale, 1To2_MMX, VerticalScale1To2_MMX);

void BM_VerticalDownscale(benchmark::State& state, VerticalDownscaleFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    // Unlike the upscalers, these read from lines and write to out, so the input stays the same
    // for each iteration. Five source lines take 5 * 640 = 3200 bytes.
    member(s.lines.data(), kLine, s.out.data(), kLine, kLine);
    benchmark::DoNotOptimize(s.out);
  }
}
BENCHMARK_CAPTURE(BM_VerticalDownscale, 5To4_C, VerticalScale5To4_C);
BENCHMARK_CAPTURE(BM_VerticalDownscale, 5To4_MMX, VerticalScale5To4_MMX);
BENCHMARK_CAPTURE(BM_VerticalDownscale, 5To3_C, VerticalScale5To3_C);
BENCHMARK_CAPTURE(BM_VerticalDownscale, 5To3_MMX, VerticalScale5To3_MMX);

void BM_VerticalScale2To1(benchmark::State& state, VerticalLineFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    // Starts at the second line, so a member that also reads the line above its source pointer
    // stays inside the buffer.
    member(s.lines.data() + kLine, kLine, s.out.data(), kLine);
    benchmark::DoNotOptimize(s.out);
  }
}
BENCHMARK_CAPTURE(BM_VerticalScale2To1, C, VerticalScale2To1_C);
BENCHMARK_CAPTURE(BM_VerticalScale2To1, MMX, VerticalScale2To1_MMX);

}  // namespace
}  // namespace vp6
