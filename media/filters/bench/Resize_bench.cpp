// The resize scaler on one planar 4:2:0 frame (luma and both chroma planes), on one thread and
// on all of them, beside libswscale's bicubic scaling of the same sizes; frames per second.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <random>
#include <string>
#include <vector>

#include "media/filters/ResizeScaler.h"

namespace {

using ryxds::ResizeScaler;

// A planar 4:2:0 picture in one block. The chroma strides and offsets assume an even width and
// height, which the sizes registered below keep, also after halving for the chroma scaler.
struct Frame {
  Frame(int w, int h) : width(w), height(h), bytes(std::size_t(w) * h * 3 / 2) {}
  // The factor over 4 places the chroma planes: at 1280x720 they start at 921600 and 1152000, in a
  // block of 1382400 bytes.
  std::uint8_t* Plane(int i) { return bytes.data() + (i == 0 ? 0 : std::size_t(width) * height * (i == 1 ? 4 : 5) / 4); }
  int Stride(int i) const { return i == 0 ? width : width / 2; }
  int width, height;
  std::vector<std::uint8_t> bytes;
};

Frame RandomFrame(int w, int h) {
  Frame frame(w, h);
  // The fixed seed gives both scalers the same source bytes for a given size.
  std::mt19937 rng(1);
  for (auto& b : frame.bytes) b = std::uint8_t(rng());
  return frame;
}

void Ours(benchmark::State& state, int sw, int sh, int dw, int dh, int threads) {
  Frame in = RandomFrame(sw, sh), out(dw, dh);
  // Two scalers serve three planes, since both chroma planes have half the luma's width and
  // height.
  ResizeScaler *luma = nullptr, *chroma = nullptr;
  ryxds::CreateResizeScaler(ResizeScaler::kKind, sw, sh, dw, dh, &luma);
  ryxds::CreateResizeScaler(ResizeScaler::kKind, sw / 2, sh / 2, dw / 2, dh / 2, &chroma);
  ryxds::SetResizeThreadLimit(threads);
  // Dynamic threads are turned off for the timed loop, so that the run keeps to the thread setting
  // named in its entry.
  ryxds::SetResizeDynamicThreads(false);
  for (auto _ : state) {
    for (int p = 0; p < 3; ++p)
      ryxds::RunResizeScaler(p == 0 ? luma : chroma, in.Plane(p), out.Plane(p), in.Stride(p), out.Stride(p));
    benchmark::DoNotOptimize(out.bytes.data());
  }
  // These settings outlive the benchmark function, so it leaves the limit at kContexts and dynamic
  // threads on for whatever runs next.
  ryxds::SetResizeThreadLimit(ResizeScaler::kContexts);
  ryxds::SetResizeDynamicThreads(true);
  ryxds::DestroyResizeScaler(luma);
  ryxds::DestroyResizeScaler(chroma);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Swscale(benchmark::State& state, int sw, int sh, int dw, int dh) {
  Frame in = RandomFrame(sw, sh), out(dw, dh);
  // The context is created once, outside the loop, as the scalers are in Ours.
  SwsContext* context =
      sws_getContext(sw, sh, AV_PIX_FMT_YUV420P, dw, dh, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  const std::uint8_t* source[4] = {in.Plane(0), in.Plane(1), in.Plane(2), nullptr};
  std::uint8_t* target[4] = {out.Plane(0), out.Plane(1), out.Plane(2), nullptr};
  const int sourceStride[4] = {in.Stride(0), in.Stride(1), in.Stride(2), 0};
  const int targetStride[4] = {out.Stride(0), out.Stride(1), out.Stride(2), 0};
  for (auto _ : state) {
    // The slice starts at row 0 and spans sh rows, so each call scales a whole picture.
    sws_scale(context, source, sourceStride, 0, sh, target, targetStride);
    benchmark::DoNotOptimize(out.bytes.data());
  }
  sws_freeContext(context);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Names: Resize/<from>to<to>/<ours_1thread|ours_8threads|swscale_bicubic>.
const bool g_registered = [] {
  for (const auto& [sw, sh, dw, dh] : {std::tuple{1280, 720, 640, 360}, std::tuple{1920, 1080, 1280, 720},
                                       std::tuple{1280, 720, 320, 180}, std::tuple{640, 480, 320, 240}}) {
    const std::string base = "Resize/" + std::to_string(sw) + "x" + std::to_string(sh) + "to" + std::to_string(dw) +
                             "x" + std::to_string(dh) + "/";
    // Wall time is used because the calling thread's CPU time would leave out work done on other
    // threads. The swscale entry uses it too, so the rates share one basis.
    benchmark::RegisterBenchmark((base + "ours_1thread").c_str(), Ours, sw, sh, dw, dh, 1)->UseRealTime();
    benchmark::RegisterBenchmark((base + "ours_8threads").c_str(), Ours, sw, sh, dw, dh, ResizeScaler::kContexts)
        ->UseRealTime();
    benchmark::RegisterBenchmark((base + "swscale_bicubic").c_str(), Swscale, sw, sh, dw, dh)->UseRealTime();
  }
  return true;
}();

}  // namespace
