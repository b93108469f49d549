// Frames per second of the coding pass (coding, size estimate, packing) on one stream: key and
// inter frames, serial and threaded over four slices, plain and SIMD kernels.

#include <benchmark/benchmark.h>

#include <random>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "media/filters/CpuFeatures.h"

namespace vp6::test {
namespace {

// A textured picture that moves by `shift` pixels.
Picture MovingTexture(int width, int height, int shift) {
  Picture p{width, height, {}, {}, {}};
  // The fixed seed gives every call the same noise sequence, so between two shifts the pattern
  // moves while the noise stays where it is.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(0, 24);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      p.y.push_back(static_cast<std::uint8_t>(((c + shift) * 7 ^ r * 5) % 200 + noise(rng)));
  for (int i = 0; i < width * height / 4; ++i) {
    p.u.push_back(static_cast<std::uint8_t>(110 + noise(rng)));
    p.v.push_back(static_cast<std::uint8_t>(140 - noise(rng)));
  }
  return p;
}

void BM_CodingPass(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool inter = state.range(2) != 0;
  const int slices = static_cast<int>(state.range(3));
  const bool simd = state.range(4) != 0;
  ryxds::OverrideSimdSupport(simd ? ryxds::SimdMode::Auto : ryxds::SimdMode::Plain);
  StreamContexts contexts;
  StartStreams(contexts, {width, height, 1, slices, slices > 1, 8, 3, false, false});
  StreamState& stream = *contexts.First(0).state;
  FrameHeaderFields& header = stream.bitstream.header;
  header.quantizerIndex = 40;
  header.loopFilter = true;
  header.filter.mode = 2;
  StandInQuantizerControl control;
  // Both pictures are made ahead of the loop so that generating them is not timed.
  const Picture pictures[2] = {MovingTexture(width, height, 0), MovingTexture(width, height, 1)};
  header.keyFrame = true;
  HandOverPicture(contexts, AsPlanar(pictures[0]));
  // This untimed key frame gives the first inter frame something to predict from.
  EncodeFrames(contexts, control);
  int frame = 1;
  for (auto _ : state) {
    header.keyFrame = !inter;
    if (inter) WriteTestModes(stream.bitstream.grid, TestModes::kQuarterPel, frame);
    // The counter starts at 1, so the loop begins with the second picture and then alternates;
    // each frame differs from the one before by a one-pixel shift.
    HandOverPicture(contexts, AsPlanar(pictures[frame & 1]));
    EncodeFrames(contexts, control);
    ++frame;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(inter ? "inter" : "key") + (slices > 1 ? " threaded" : " serial") +
                 (simd ? " simd" : " plain"));
  // The override outlives this function, so it is put back for whatever runs next in the process.
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment);
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{640, 480}, std::pair{1280, 720}})
    for (int inter : {0, 1})
      for (int slices : {1, 4})
        for (int simd : {0, 1}) b->Args({size.first, size.second, inter, slices, simd});
}
// Wall-clock time is used because the main thread's processor time would leave out work done on
// other threads in the four-slice runs.
BENCHMARK(BM_CodingPass)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vp6::test
