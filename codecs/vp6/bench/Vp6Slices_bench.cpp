// The console's VP6 session through Vp6DriverProc: ffmpeg's testsrc2 clip at 640x480, 30 fps,
// 800 kbit/s, with the settings the engine gives the encoder filter (real-time Mode 0, Speed 0 for
// the "Dedicated" CPU use, frame dropping, a 5 s buffer), paced at 30 frames a second as a live
// source delivers them. One partition codes serially; more partitions slice each frame and run
// the analysis and coding pass threaded, on one thread per slice or (as the encoder filter's worker
// runs it) on the threads the load leaves free. Per case: CPU milliseconds per frame (all the process's
// threads, counted around the compress calls), the coded rate and the luma PSNR of the encoder's
// reconstruction, with the load average beside them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"
#include "media/framework/ParallelRegion.h"
#include "platform/testsupport/CpuSeconds.h"

namespace vp6::test {
namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 300, kRate = 30, kKilobits = 800;

// The engine's record for one 640x480 stream at 800 kbit/s: quantizer limit 55 for that rate, a
// key frame every 2 s.
std::vector<std::uint8_t> SessionRecord(int partitions) {
  std::vector<std::uint8_t> record = FilterRecord(kWidth, kHeight, 1, partitions);
  const std::pair<std::size_t, int> fields[] = {{28, kKilobits}, {68, 55},  {136, 2 * kRate}, {144, 1},  {176, 0},
                                                {188, 5000},     {192, 5000}, {240, 5000},     {264, 0}, {268, 0}};
  for (const auto& [offset, value] : fields) PutWord(record, offset, value);
  return record;
}

double LumaSquaredError(const BorderedFrame& frame, const Picture& source) {
  double sum = 0;
  for (int r = 0; r < kHeight; ++r) {
    const std::uint8_t* row = frame.At(0, r, 0);
    for (int c = 0; c < kWidth; ++c) {
      const double d = static_cast<double>(row[c]) - source.y[static_cast<std::size_t>(r) * kWidth + c];
      sum += d * d;
    }
  }
  return sum;
}

void BM_Session(benchmark::State& state) {
  InitializeCodec();
  static const std::vector<Picture> pictures = LavfiPictures("testsrc2", kWidth, kHeight, kFrames);
  if (pictures.size() != static_cast<std::size_t>(kFrames)) {
    state.SkipWithError("ffmpeg gave no clip");
    return;
  }
  const int partitions = static_cast<int>(state.range(0));
  const bool dynamic = state.range(1) != 0;
  SetParallelDynamic(dynamic);
  double cpu = 0, bytes = 0, squaredError = 0;
  int coded = 0;
  for (auto _ : state) {
    const DWORD_PTR id = OpenCodec();
    std::vector<std::uint8_t> record = SessionRecord(partitions);
    const BITMAPINFOHEADER input = Header(kWidth, -kHeight, MakeFourCC('I', '4', '2', '0'), 12);
    BITMAPINFOHEADER output = input;
    output.biCompression = MakeFourCC('V', 'P', '6', '2');
    if (SetState(id, record) != 4400 || Send(id, ICM_COMPRESS_BEGIN, P(&input), P(&output)) != ICERR_OK) {
      state.SkipWithError("the codec refused the session");
      CloseCodec(id);
      return;
    }
    CompressCall call(input, 1);
    std::vector<std::uint8_t> frame;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000000ll * f / kRate));
      const Picture& p = pictures[static_cast<std::size_t>(f)];
      frame.assign(p.y.begin(), p.y.end());
      frame.insert(frame.end(), p.u.begin(), p.u.end());
      frame.insert(frame.end(), p.v.begin(), p.v.end());
      const double before = lvbench::CpuSeconds(RUSAGE_SELF);
      if (call.Run(id, frame.data()) != ICERR_OK) {
        state.SkipWithError("a frame failed");
        break;
      }
      cpu += lvbench::CpuSeconds(RUSAGE_SELF) - before;
      if (call.outputHeaders[0].biSizeImage == 0) continue;
      bytes += call.outputHeaders[0].biSizeImage;
      squaredError += LumaSquaredError(Instance(id).contexts->coding.First(0).state->last, p);
      ++coded;
    }
    Send(id, ICM_COMPRESS_END);
    CloseCodec(id);
  }
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["load_1min"] = lvbench::LoadAverage();
  state.counters["cpu_ms_per_frame"] = cpu * 1000 / frames;
  state.counters["kbps"] = bytes * 8 * kRate / 1000 / frames;
  state.counters["psnr_y"] =
      coded > 0 ? 10 * std::log10(255.0 * 255.0 * kWidth * kHeight * coded / std::max(1.0, squaredError)) : 0;
  state.SetLabel(partitions == 1 ? "serial"
                                 : std::to_string(partitions) + " slices, threaded" +
                                       (dynamic ? ", threads by the load" : ""));
  SetParallelDynamic(false);
}

BENCHMARK(BM_Session)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({15, 0})
    ->Args({15, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace vp6::test
