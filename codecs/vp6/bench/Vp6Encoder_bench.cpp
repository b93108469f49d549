// The whole encoder through Vp6DriverProc: 1280x720 I420 at 30 fps, the real-time Mode 0 at the
// default Speed on one partition (one core); frames per second, and the bits it spent. Beside it a
// clip coded with fixed decisions, for the CPU its kernels take.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codecs/vp6/tests/driver/DriftingClip.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6 {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A moving pattern with noise, so that every frame has motion and detail.
std::vector<std::vector<std::uint8_t>> Frames(int count) {
  std::mt19937 rng(7);
  std::vector<std::vector<std::uint8_t>> frames;
  const std::size_t luma = static_cast<std::size_t>(kWidth) * kHeight;
  for (int f = 0; f < count; ++f) {
    std::vector<std::uint8_t> frame(luma * 3 / 2, 128);
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c)
        frame[static_cast<std::size_t>(r) * kWidth + c] =
            static_cast<std::uint8_t>(((c + 3 * f) / 8 * 29 + (r + f) / 8 * 17) % 200 + rng() % 12);
    frames.push_back(std::move(frame));
  }
  return frames;
}

void RealTimeEncoder(benchmark::State& state) {
  using namespace test;
  const auto frames = Frames(30);
  const DWORD_PTR id = OpenCodec();
  std::vector<std::uint8_t> record = FilterRecord(kWidth, kHeight, 1, 1);
  PutWord(record, 264, 0);  // Mode 0, real time
  PutWord(record, 28, static_cast<std::int32_t>(state.range(0)));
  if (SetState(id, record) != 4400) state.SkipWithError("settings refused");
  const BITMAPINFOHEADER input = Header(kWidth, -kHeight, MakeFourCC('I', '4', '2', '0'), 12);
  BITMAPINFOHEADER output = input;
  output.biCompression = MakeFourCC('V', 'P', '6', '2');
  if (Send(id, ICM_COMPRESS_BEGIN, P(&input), P(&output)) != 0) state.SkipWithError("begin refused");
  CompressCall call(input, 1);
  std::size_t frame = 0;
  double bytes = 0;
  for (auto _ : state) {
    if (call.Run(id, frames[frame % frames.size()].data()) != 0) state.SkipWithError("frame refused");
    bytes += call.outputHeaders[0].biSizeImage;
    ++frame;
  }
  Send(id, ICM_COMPRESS_END);
  CloseCodec(id);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["kbit/s at 30 fps"] = frame > 0 ? bytes * 8 * 30 / 1000 / static_cast<double>(frame) : 0;
}

BENCHMARK(RealTimeEncoder)->Arg(1000)->Arg(2500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work every run: the digest clip at 640x480, coded from a fresh codec with the digest
// test's serial setting (the decisions never follow measured times), one partition; CPU time per
// coded frame. Kernel changes show here where the real-time mode's clock-driven search effort
// would hide them.
constexpr int kFixedWidth = 640, kFixedHeight = 480, kFixedFrames = 20;

void FixedDecisionEncoder(benchmark::State& state) {
  using namespace test;
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int f = 0; f < kFixedFrames; ++f) pictures.push_back(DriftingClipPicture(kFixedWidth, kFixedHeight, f));
  const BITMAPINFOHEADER input = Header(kFixedWidth, kFixedHeight, MakeFourCC('I', '4', '2', '0'), 12);
  double bytes = 0;
  for (auto _ : state) {
    const DWORD_PTR id = OpenCodec();
    std::vector<std::uint8_t> record = FilterRecord(kFixedWidth, kFixedHeight, 1, 1);
    PutWord(record, 28, 800);
    if (SetState(id, record) <= 0) state.SkipWithError("settings refused");
    if (Send(id, ICM_COMPRESS_BEGIN, P(&input), 0) != 0) state.SkipWithError("begin refused");
    CompressCall call(input, 1);
    bytes = 0;
    for (const std::vector<std::uint8_t>& picture : pictures) {
      if (call.Run(id, picture.data()) != 0) state.SkipWithError("frame refused");
      bytes += call.outputHeaders[0].biSizeImage;
    }
    Send(id, ICM_COMPRESS_END);
    CloseCodec(id);
  }
  state.SetItemsProcessed(state.iterations() * kFixedFrames);
  state.counters["CPU per frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFixedFrames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes per clip"] = bytes;
}

BENCHMARK(FixedDecisionEncoder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vp6
