// Frames per second of our decoder core on streams of our encoder (the real-time Mode 0; 640x480
// at 800 kbit/s, 1280x720 at 1500) with the plain and the processor's routine sets, beside ffmpeg's
// vp6f decoder on the same FLV on one thread. ffmpeg's figure is its user and system time for the
// stream decoded ten times over (-stream_loop) less that of its first frame alone, so starting the
// process and probing the file do not count; both sides decode into their own frame buffers
// without conversion or post-processing.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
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

constexpr int kFrames = 30, kLoops = 10;

struct Size {
  int width, height, kbps;
};
constexpr Size kSizes[] = {{640, 480, 800}, {1280, 720, 1500}};

std::vector<std::vector<std::uint8_t>> CodeStream(const Size& size) {
  std::vector<std::vector<std::uint8_t>> coded;
  const int width = size.width, height = size.height;
  const std::vector<Picture> pictures = LavfiPictures("testsrc2", width, height, kFrames);
  const DWORD_PTR id = OpenCodec();
  std::vector<std::uint8_t> record = FilterRecord(width, height, 1, 1);
  PutWord(record, 264, 0);  // Mode 0, real time
  PutWord(record, 28, size.kbps);
  SetState(id, record);
  const BITMAPINFOHEADER input = Header(width, -height, MakeFourCC('I', '4', '2', '0'), 12);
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
}

const std::vector<std::vector<std::uint8_t>>& Stream(int size) {
  static const std::vector<std::vector<std::uint8_t>> streams[] = {CodeStream(kSizes[0]), CodeStream(kSizes[1])};
  return streams[size];
}

void OurDecoder(benchmark::State& state) {
  const bool simd = state.range(1) != 0;
  const auto& frames = Stream(static_cast<int>(state.range(0)));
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

// ffmpeg's user and system seconds (its -benchmark line) for decoding the file with the input and
// output options; -1 on failure.
double FfmpegSeconds(const std::string& path, const std::string& input, const std::string& output) {
  const std::string command = "ffmpeg -nostdin -hide_banner -nostats -v info -threads 1 -benchmark " + input + " -i '" +
                              path + "' " + output + " -f null - 2>&1";
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  if (pclose(pipe) != 0) return -1;
  double user = -1, system = 0;
  const std::size_t at = text.find("utime=");
  if (at == std::string::npos || std::sscanf(text.c_str() + at, "utime=%lfs stime=%lfs", &user, &system) < 1) return -1;
  return user + system;
}

void FfmpegVp6f(benchmark::State& state) {
  const auto& frames = Stream(static_cast<int>(state.range(0)));
  if (frames.size() != kFrames) return state.SkipWithError("the encoder gave no stream");
  const std::string path = "/tmp/vp6_decoder_bench_" + std::to_string(::getpid()) + ".flv";
  WriteFlv(path, frames);
  double seconds = 0;
  for (auto _ : state) {
    const double all = FfmpegSeconds(path, "-stream_loop " + std::to_string(kLoops - 1), "");
    const double first = FfmpegSeconds(path, "", "-frames:v 1");
    if (all < 0 || first < 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    seconds += all - first;
  }
  std::remove(path.c_str());
  state.counters["fps"] = seconds > 0 ? (kFrames * kLoops - 1) * static_cast<double>(state.iterations()) / seconds : 0;
}

// Arguments: size (0 640x480, 1 1280x720), routine set (0 plain, 1 the processor's).
BENCHMARK(OurDecoder)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegVp6f)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vp6::test
