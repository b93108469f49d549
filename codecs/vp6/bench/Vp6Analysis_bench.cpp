// Macroblocks per second of the analysis pass on one stream: the trial-coding decision
// (QuickCompress 0), the fast decision (1), and the real-time level at fixed speed levels.

#include <benchmark/benchmark.h>

#include <cmath>

#include "codecs/vp6/FrameAnalysis.h"
#include "codecs/vp6/ModeDecision.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6::test {
namespace {

// Rings drifting by `shift` pixels right and half that down: vectors of every length appear.
Picture DriftingRings(int width, int height, int shift) {
  Picture p{width, height, {}, {}, {}};
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      // Distance from a centre that moves with the shift: for 5, it lies 5 pixels right and 2.5
      // down of the middle.
      const double d = std::hypot(c - shift - width / 2.0, r - shift / 2.0 - height / 2.0);
      // The swing of 100 around 128 keeps samples between 28 and 228, so the cast cannot wrap. The
      // cosine factor ignores the shift and stays in place, so the second picture is not an exact
      // translation of the first.
      p.y.push_back(static_cast<std::uint8_t>(128 + 100 * std::sin(d / 6) * std::cos(c / 40.0)));
    }
  p.u.assign(static_cast<std::size_t>(width * height / 4), 120);
  p.v.assign(static_cast<std::size_t>(width * height / 4), 136);
  return p;
}

// Codes one key frame outside the timed loop, hands over a shifted picture without encoding it,
// then analyses that same picture in each iteration.
void BM_AnalysisPass(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int quickCompress = static_cast<int>(state.range(2));
  const int speedLevel = static_cast<int>(state.range(3));
  StreamContexts contexts;
  StartStreams(contexts, {width, height, 1, 1, false, 8, 3, false, false});
  StreamContext& context = contexts.First(0);
  StreamState& stream = *context.state;
  stream.bitstream.header.quantizerIndex = 40;
  stream.bitstream.header.loopFilter = true;
  StandInQuantizerControl control;
  stream.bitstream.header.keyFrame = true;
  HandOverPicture(contexts, AsPlanar(DriftingRings(width, height, 0)));
  EncodeFrames(contexts, control);
  stream.bitstream.header.keyFrame = false;
  const Picture next = DriftingRings(width, height, 5);
  HandOverPicture(contexts, AsPlanar(next));
  AnalysisSettings settings;
  // The value 2 exists only in the benchmark's arguments: it runs as 1 here, with a fixed speed
  // level applied in the loop.
  settings.quickCompress = quickCompress == 0 ? 0 : 1;
  FrameAnalysis analysis;
  for (auto _ : state) {
    std::uint64_t best = 0, intra = 0;
    // Repeated per iteration so that each pass starts from a fresh setup; its cost is therefore
    // part of the measured time.
    SetUpFrameAnalysis(context, analysis, settings);
    if (quickCompress == 2) {
      analysis.speedLevel = speedLevel;
      // Follows the setup because it adjusts the thresholds and search routines of the same
      // analysis object. The 40 matches the quantizer index set in the header above.
      ApplySpeedLevel(speedLevel, 40, analysis.thresholds, analysis.search.routines);
    }
    if (quickCompress == 0)
      DecideFrameModes(context, analysis, best, intra);
    else
      AnalyzeFrameMacroblocks(context, analysis, best, intra);
    benchmark::DoNotOptimize(best);
  }
  // Counts whole macroblocks: 640x480 gives 40 x 30 = 1,200 per iteration, 1280x720 gives 80 x 45
  // = 3,600.
  state.SetItemsProcessed(state.iterations() * (width / 16) * (height / 16));
  state.SetLabel(quickCompress < 2 ? "QuickCompress " + std::to_string(quickCompress)
                                   : "QuickCompress 2, speed " + std::to_string(speedLevel));
}

// Six runs per size, twelve in all. The fourth argument matters only when the third is 2, so the
// other runs pass 0.
void Arguments(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{640, 480}, std::pair{1280, 720}}) {
    b->Args({size.first, size.second, 0, 0});
    b->Args({size.first, size.second, 1, 0});
    for (int level : {4, 8, 12, 16}) b->Args({size.first, size.second, 2, level});
  }
}
BENCHMARK(BM_AnalysisPass)->Apply(Arguments)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vp6::test
