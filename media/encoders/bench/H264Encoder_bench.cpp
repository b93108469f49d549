// Frames per second of CH264Encoder at 1280x720 from I420 and from YUYV, beside libx264 called
// alone with the parameters the layer gives it, on the same I420 frames. The ratio of
// CH264Encoder_I420 to X264Alone_I420 is the layer's own cost (record handling, output record,
// reconstructed-picture copy); YUYV adds the 4:2:2 to 4:2:0 conversion.
#include <benchmark/benchmark.h>

#include <vector>

#include "media/encoders/CH264Encoder.h"
#include "media/encoders/testsupport/SyntheticVideo.h"
#include "platform/vendor/X264Settings.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kClip = 30;

const std::vector<std::vector<std::uint8_t>>& Clip(FOURCC fourcc) {
  static std::vector<std::vector<std::uint8_t>> i420, yuyv;
  auto& frames = fourcc == MakeFourCC('Y', 'U', 'Y', 'V') ? yuyv : i420;
  if (frames.empty()) {
    for (int i = 0; i < kClip; ++i) frames.push_back(lvtest::SyntheticFrame(fourcc, kWidth, kHeight, i));
  }
  return frames;
}

struct NoChunks {
  void OnChunk(ryxds::tUIDAndConfRecord, const ryxds::tCallbackInfo& info) { bytes += info.byteCount; }
  std::int64_t bytes = 0;
  quenmark::functor::MemFunHandler<NoChunks, void(ryxds::tUIDAndConfRecord, const ryxds::tCallbackInfo&)> handler{
      this, &NoChunks::OnChunk};
};

void Configure(ryxds::CH264Encoder& encoder) {
  encoder.SetProfile(1);
  encoder.SetOutputSize(kWidth, kHeight);
  encoder.SetFrameRate(30.0);
  encoder.SetKeyFrameInterval(60);
  encoder.SetBitRate(1500);
}

void EncodeThroughCH264Encoder(benchmark::State& state, FOURCC fourcc) {
  const auto& frames = Clip(fourcc);
  NoChunks sink;
  ryxds::CH264Encoder encoder(0, sink.handler);
  Configure(encoder);
  if (encoder.Open() != S_OK || encoder.AllocatePictureSlots(MakeFourCC('I', '4', '2', '0')) != S_OK) {
    state.SkipWithError("the encoder did not open");
    return;
  }
  std::vector<std::uint8_t> preview(encoder.PictureSize());
  int i = 0;
  for (auto _ : state) {
    std::int32_t length = static_cast<std::int32_t>(preview.size());
    encoder.EncodeFrame(frames[i++ % kClip].data(), kWidth, kHeight, fourcc, preview.data(), &length);
  }
  encoder.Close();
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void CH264Encoder_I420(benchmark::State& state) {
  EncodeThroughCH264Encoder(state, MakeFourCC('I', '4', '2', '0'));
}
void CH264Encoder_YUYV(benchmark::State& state) {
  EncodeThroughCH264Encoder(state, MakeFourCC('Y', 'U', 'Y', 'V'));
}

void X264Alone_I420(benchmark::State& state) {
  const auto& frames = Clip(MakeFourCC('I', '4', '2', '0'));
  NoChunks unused;
  // The record exactly as Open leaves it for the layer.
  ryxds::CH264Encoder settings(0, unused.handler);
  Configure(settings);
  settings.Open();
  settings.Close();
  x264_param_t param;
  kestavc::MakeX264Param(settings.Settings(), &param);
  x264_t* encoder = x264_encoder_open(&param);
  x264_picture_t input, output;
  x264_picture_init(&input);
  input.img.i_csp = X264_CSP_I420;
  input.img.i_plane = 3;
  input.img.i_stride[0] = kWidth;
  input.img.i_stride[1] = input.img.i_stride[2] = kWidth / 2;
  std::int64_t pts = 0;
  std::int64_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    std::uint8_t* y = const_cast<std::uint8_t*>(frames[i++ % kClip].data());
    input.img.plane[0] = y;
    input.img.plane[1] = y + kWidth * kHeight;
    input.img.plane[2] = y + kWidth * kHeight * 5 / 4;
    input.i_pts = pts++;
    x264_nal_t* nals;
    int count;
    bytes += x264_encoder_encode(encoder, &nals, &count, &input, &output);
  }
  x264_encoder_close(encoder);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(CH264Encoder_I420)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CH264Encoder_YUYV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(X264Alone_I420)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
