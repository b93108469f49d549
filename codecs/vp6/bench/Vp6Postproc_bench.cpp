// Time per frame of each post-processing level at 640x480 and 1280x720 with the plain and the SIMD
// set (the times the automatic level budgets against), on a key frame of our encoder; beside it
// ffmpeg's libpostproc deblocking and deringing (pp=de) on the same size, per frame, as the time
// of a run with the filter less a run without it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "codecs/vp6/DecoderCore.h"
#include "codecs/vp6/DecoderOutput.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverClip.h"

namespace vp6::test {
namespace {

constexpr int kSizes[2][2] = {{640, 480}, {1280, 720}};
constexpr int kPeerFrames = 60;

// The decoded key frame of our encoder at a size, and its quantizer index.
struct Decoded {
  DecoderState* decoder = nullptr;
  bool ok = false;
};

const Decoded& FrameOf(int size) {
  static std::map<int, Decoded> frames;
  Decoded& d = frames[size];
  if (d.decoder != nullptr) return d;
  const int w = kSizes[size][0], h = kSizes[size][1];
  ClipOptions options;
  options.reconstructions = false;
  const CodedClip clip = CodeClip(ClipRecord(w, h, 1500), LavfiPictures("testsrc2", w, h, 1), options);
  InitializeCodec();
  InitDecoderGlobals();
  d.ok = clip.ok && !clip.frames.empty() && CreateDecoderCore(&d.decoder, w, h) == 0 &&
         DecodeFrameCore(*d.decoder, clip.frames[0].data(), clip.frames[0].size()) == 0;
  return d;
}

void OurPostprocessing(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
  const bool simd = state.range(2) != 0;
  const Decoded& d = FrameOf(size);
  if (!d.ok) return state.SkipWithError("no decoded frame");
  const PostprocSlots slots = PostprocSet(simd ? RoutineSet::Sse2 : RoutineSet::Plain);
  PostProcessState post;
  for (auto _ : state)
    benchmark::DoNotOptimize(&RunPostProcessing(slots, post, level, d.decoder->smoothedQuantizer, d.decoder->last));
  state.SetLabel(std::to_string(kSizes[size][0]) + "x" + std::to_string(kSizes[size][1]) + " level " +
                 std::to_string(level) + (simd ? " simd" : " plain"));
}

double FfmpegSeconds(int size, const char* filter) {
  const std::string source = "testsrc2=size=" + std::to_string(kSizes[size][0]) + "x" + std::to_string(kSizes[size][1]);
  const std::string command = "ffmpeg -nostdin -v error -threads 1 -f lavfi -i " + source + " -frames:v " +
                              std::to_string(kPeerFrames) + " " + filter + " -f null - >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FfmpegPostproc(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  double filtered = 0, plain = 0;
  for (auto _ : state) {
    const double with = FfmpegSeconds(size, "-vf pp=de"), without = FfmpegSeconds(size, "");
    if (with < 0 || without < 0) return state.SkipWithError("ffmpeg failed");
    filtered += with;
    plain += without;
  }
  const double perFrame = (filtered - plain) / (kPeerFrames * static_cast<double>(state.iterations()));
  state.counters["us_per_frame"] = perFrame * 1e6;
  state.SetLabel(std::to_string(kSizes[size][0]) + "x" + std::to_string(kSizes[size][1]) + " pp=de");
}

BENCHMARK(OurPostprocessing)
    ->ArgsProduct({{0, 1}, {2, 3, 4, 5, 6, 7, 8}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.05);
BENCHMARK(FfmpegPostproc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace vp6::test
