// Frames per second of our decoder on a 1280x720 stream of our encoder (the real-time Mode 0 at
// 1500 kbit/s), with the plain and the processor's routine sets, beside ffmpeg's vp6f decoder on
// the same FLV on one thread (its figure includes starting the process).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codecs/vp6/DecoderCore.h"
#include "codecs/vp6/DecoderRoutines.h"
#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"
#include "media/filters/CpuFeatures.h"

namespace vp6::test {
namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 30;

const std::vector<std::vector<std::uint8_t>>& Stream() {
  static const std::vector<std::vector<std::uint8_t>> frames = [] {
    std::vector<std::vector<std::uint8_t>> coded;
    const std::vector<Picture> pictures = LavfiPictures("testsrc2", kWidth, kHeight, kFrames);
    const DWORD_PTR id = OpenCodec();
    std::vector<std::uint8_t> record = FilterRecord(kWidth, kHeight, 1, 1);
    PutWord(record, 264, 0);  // Mode 0, real time
    PutWord(record, 28, 1500);
    SetState(id, record);
    const BITMAPINFOHEADER input = Header(kWidth, -kHeight, MakeFourCC('I', '4', '2', '0'), 12);
    BITMAPINFOHEADER output = input;
    output.biCompression = MakeFourCC('V', 'P', '6', '2');
    if (Send(id, ICM_COMPRESS_BEGIN, P(&input), P(&output)) != 0) return coded;
    CompressCall call(input, 1);
    for (const Picture& p : pictures) {
      std::vector<std::uint8_t> i420(p.y);
      i420.insert(i420.end(), p.u.begin(), p.u.end());
      i420.insert(i420.end(), p.v.begin(), p.v.end());
      if (call.Run(id, i420.data()) != 0) break;
      coded.push_back(call.Frame(0));
    }
    Send(id, ICM_COMPRESS_END);
    CloseCodec(id);
    return coded;
  }();
  return frames;
}

void OurDecoder(benchmark::State& state) {
  const bool simd = state.range(0) != 0;
  const auto& frames = Stream();
  if (frames.size() != kFrames) return state.SkipWithError("the encoder gave no stream");
  ryxds::OverrideSimdSupport(simd ? ryxds::SimdMode::Auto : ryxds::SimdMode::Plain);
  SelectEncoderKernels();
  SelectPredictionFilters();
  SelectDecoderReconRoutines();
  auto decoder = std::make_unique<DecoderState>();
  std::size_t frame = 0;
  for (auto _ : state) {
    // Restart at the key frame once the stream is through.
    if (frame % frames.size() == 0) decoder = std::make_unique<DecoderState>();
    const auto& data = frames[frame++ % frames.size()];
    if (DecodeFrameCore(*decoder, data.data(), data.size()) != 0) state.SkipWithError("frame refused");
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(simd ? "simd" : "plain");
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment);
  SelectEncoderKernels();
  SelectPredictionFilters();
  SelectDecoderReconRoutines();
}

void FfmpegVp6f(benchmark::State& state) {
  const auto& frames = Stream();
  if (frames.size() != kFrames) return state.SkipWithError("the encoder gave no stream");
  const std::string path = "/tmp/vp6_decoder_bench_" + std::to_string(::getpid()) + ".flv";
  WriteFlv(path, frames);
  const std::string command = "ffmpeg -nostdin -v error -threads 1 -benchmark -i '" + path + "' -f null - >/dev/null 2>&1";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::remove(path.c_str());
  state.counters["fps"] = seconds > 0 ? kFrames * static_cast<double>(state.iterations()) / seconds : 0;
}

BENCHMARK(OurDecoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegVp6f)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace vp6::test
