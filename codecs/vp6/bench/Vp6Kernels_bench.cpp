// Plain against SIMD members of every kernel slot, one 8x8 block per iteration.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "codecs/vp6/ForwardDct.h"
#include "codecs/vp6/InverseDct.h"
#include "codecs/vp6/QuantizeBlock.h"
#include "codecs/vp6/ReconstructKernels.h"
#include "codecs/vp6/ResidualKernels.h"

namespace vp6 {
namespace {

// Measures the 8x8 block kernels by passing each plain, MMX or SSE2 member as a function pointer
// into one timing loop per function type. BENCHMARK_CAPTURE supplies the member, and Data()
// supplies one shared Samples object, built before the first timed loop. Its constructor runs the
// plain transform and quantizer once, so the quantizer and inverse transform loops start from real
// output of the stage before. The buffers are reused, so what one benchmark writes is still there
// for the next.
constexpr int kStride = 64;

// The pixel planes hold exactly eight rows of 64 bytes, 512 in all; a block at data() ends at byte
// 7 * 64 + 7 = 455, and there is no ninth row to read.
struct Samples {
  std::array<std::uint8_t, kStride * 8> source{}, reference{}, destination{};
  // The alignment applies to all four arrays, because aligned SSE2 loads and stores fault on
  // addresses that are not multiples of 16.
  alignas(16) std::array<std::int16_t, 64> residual{}, coefficients{}, quantized{}, output{};
  std::array<std::uint16_t, 64> zeroCounts{};
  QuantizerRecord record;

  // The steps depend on each other: the record is completed before QuantizeBlock_C reads it, and
  // the residual is filled before the transform that makes its coefficients. The fixed seed
  // repeats the same data on each run with the same standard library.
  Samples() {
    std::mt19937 rng(1);
    // Differences span -255 to 255, the full range of one 8-bit pixel less another (0 - 255 =
    // -255). They are drawn on their own and are not source minus reference.
    std::uniform_int_distribution<int> pixel(0, 255), difference(-255, 255);
    for (auto& p : source) p = static_cast<std::uint8_t>(pixel(rng));
    for (auto& p : reference) p = static_cast<std::uint8_t>(pixel(rng));
    for (auto& v : residual) v = static_cast<std::int16_t>(difference(rng));
    record.quantizerIndex = 40;
    UpdateQuantizer(record);
    // Plain members prepare the inputs, so the SIMD rows are timed on the same coefficients as the
    // plain ones, whichever benchmarks are selected.
    ForwardDct8_C(residual.data(), coefficients.data());
    QuantizeBlock_C(record, coefficients.data(), quantized.data(), 0, zeroCounts.data());
    BuildIdctConstants_MMX();
  }
};

Samples& Data() {
  // Built on the first call only. Each benchmark calls Data() ahead of its loop, so the setup cost
  // stays out of the measured time.
  static Samples samples;
  return samples;
}

void BM_SubtractReference(benchmark::State& state, SubtractReferenceFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    member(s.source.data(), s.reference.data(), s.output.data(), kStride, kStride);
    // Marks the array as used, so the compiler cannot drop the stores as dead.
    benchmark::DoNotOptimize(s.output);
  }
}
// The second argument is just the label, shown as BM_SubtractReference/C; the third arrives as
// member.
BENCHMARK_CAPTURE(BM_SubtractReference, C, SubtractReference_C);
BENCHMARK_CAPTURE(BM_SubtractReference, MMX, SubtractReference_MMX);
BENCHMARK_CAPTURE(BM_SubtractReference, SSE2, SubtractReference_SSE2);

void BM_SubtractIntraBias(benchmark::State& state, SubtractIntraBiasFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    member(s.source.data(), s.output.data(), kStride);
    benchmark::DoNotOptimize(s.output);
  }
}
BENCHMARK_CAPTURE(BM_SubtractIntraBias, C, SubtractIntraBias_C);
BENCHMARK_CAPTURE(BM_SubtractIntraBias, MMX, SubtractIntraBias_MMX);
BENCHMARK_CAPTURE(BM_SubtractIntraBias, SSE2, SubtractIntraBias_SSE2);

void BM_SubtractPrediction(benchmark::State& state, SubtractPredictionFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    member(s.source.data(), s.residual.data(), s.output.data(), kStride);
    benchmark::DoNotOptimize(s.output);
  }
}
BENCHMARK_CAPTURE(BM_SubtractPrediction, C, SubtractPrediction_C);
BENCHMARK_CAPTURE(BM_SubtractPrediction, MMX, SubtractPrediction_MMX);

// Writes to output rather than coefficients, which keeps the constructor's coefficients intact for
// BM_QuantizeBlock.
void BM_ForwardDct8(benchmark::State& state, ForwardDctFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    member(s.residual.data(), s.output.data());
    benchmark::DoNotOptimize(s.output);
  }
}
BENCHMARK_CAPTURE(BM_ForwardDct8, C, ForwardDct8_C);
BENCHMARK_CAPTURE(BM_ForwardDct8, SSE2, ForwardDct8_SSE2);

void BM_QuantizeBlock(benchmark::State& state, QuantizeBlockFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    // Same record, coefficients and zero argument as in the constructor, so a member that agrees
    // with the plain one leaves quantized, the input of BM_Idct, unchanged.
    member(s.record, s.coefficients.data(), s.quantized.data(), 0, s.zeroCounts.data());
    benchmark::DoNotOptimize(s.quantized);
  }
}
BENCHMARK_CAPTURE(BM_QuantizeBlock, C, QuantizeBlock_C);
BENCHMARK_CAPTURE(BM_QuantizeBlock, MMX, QuantizeBlock_MMX);
BENCHMARK_CAPTURE(BM_QuantizeBlock, SSE2, QuantizeBlock_SSE2);

// Coefficients fed in zig-zag order to every member: the timing does not depend on the order.
void BM_Idct(benchmark::State& state, IdctFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    // The full, 10 and Dc members get the same block, so the rows compare cost and not results.
    member(s.quantized.data(), s.record.dequantFactors, s.output.data());
    benchmark::DoNotOptimize(s.output);
  }
}
BENCHMARK_CAPTURE(BM_Idct, EncoderFull_C, EncoderIdctFull_C);
BENCHMARK_CAPTURE(BM_Idct, EncoderFull_MMX, EncoderIdctFull_MMX);
BENCHMARK_CAPTURE(BM_Idct, Encoder10_C, EncoderIdct10_C);
BENCHMARK_CAPTURE(BM_Idct, Encoder10_MMX, EncoderIdct10_MMX);
BENCHMARK_CAPTURE(BM_Idct, EncoderDc_C, EncoderIdctDc_C);
BENCHMARK_CAPTURE(BM_Idct, Dc_MMX, IdctDc_MMX);
BENCHMARK_CAPTURE(BM_Idct, DecoderFull_C, DecoderIdctFull_C);
BENCHMARK_CAPTURE(BM_Idct, DecoderFull_MMX, DecoderIdctFull_MMX);
BENCHMARK_CAPTURE(BM_Idct, DecoderFull_SSE2, DecoderIdctFull_SSE2);
BENCHMARK_CAPTURE(BM_Idct, Decoder10_C, DecoderIdct10_C);
BENCHMARK_CAPTURE(BM_Idct, Decoder10_MMX, DecoderIdct10_MMX);
BENCHMARK_CAPTURE(BM_Idct, Decoder10_SSE2, DecoderIdct10_SSE2);
BENCHMARK_CAPTURE(BM_Idct, DecoderDc_C, DecoderIdctDc_C);

void BM_ReconstructAdd(benchmark::State& state, ReconstructAddFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    member(s.destination.data(), s.reference.data(), s.residual.data(), kStride);
    benchmark::DoNotOptimize(s.destination);
  }
}
BENCHMARK_CAPTURE(BM_ReconstructAdd, C, ReconstructAdd_C);
BENCHMARK_CAPTURE(BM_ReconstructAdd, MMX, ReconstructAdd_MMX);

void BM_ReconstructIntra(benchmark::State& state, ReconstructIntraFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    member(s.destination.data(), s.residual.data(), kStride);
    benchmark::DoNotOptimize(s.destination);
  }
}
BENCHMARK_CAPTURE(BM_ReconstructIntra, C, ReconstructIntra_C);
BENCHMARK_CAPTURE(BM_ReconstructIntra, MMX, ReconstructIntra_MMX);

void BM_CopyBlockToShorts(benchmark::State& state, CopyBlockToShortsFn member) {
  Samples& s = Data();
  for (auto _ : state) {
    member(s.source.data(), s.output.data(), kStride);
    benchmark::DoNotOptimize(s.output);
  }
}
BENCHMARK_CAPTURE(BM_CopyBlockToShorts, C, CopyBlockToShorts_C);
BENCHMARK_CAPTURE(BM_CopyBlockToShorts, MMX, CopyBlockToShorts_MMX);

// Calls its one member directly, so it needs no captured argument. The output array holds whatever
// the last benchmark left there, or zeros when this one runs alone.
void BM_AddBlock8x8(benchmark::State& state) {
  Samples& s = Data();
  for (auto _ : state) {
    AddBlock8x8_C(s.destination.data(), s.residual.data(), s.output.data(), kStride);
    benchmark::DoNotOptimize(s.destination);
  }
}
BENCHMARK(BM_AddBlock8x8);

}  // namespace
}  // namespace vp6
