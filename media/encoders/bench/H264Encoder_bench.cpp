// Frames per second of CH264Encoder at 1280x720 from I420 and from YUYV, beside libx264 called
// alone with the parameters the layer gives it on the same frames (in I420). The I420 ratio is the
// layer's own cost (output record, reconstructed-picture copy into the preview); YUYV adds the
// 4:2:2 to 4:2:0 conversion.
#include <benchmark/benchmark.h>

#include <chrono>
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

// libx264 alone, opened with the parameters the layer gives it for the encoder's record.
class X264Alone {
 public:
  explicit X264Alone(ryxds::CH264Encoder& configured) {
    kestavc::MakeX264Param(configured.Settings(), &m_param);
    m_encoder = x264_encoder_open(&m_param);
    x264_picture_init(&m_input);
    m_input.img.i_csp = X264_CSP_I420;
    m_input.img.i_plane = 3;
    m_input.img.i_stride[0] = kWidth;
    m_input.img.i_stride[1] = m_input.img.i_stride[2] = kWidth / 2;
  }
  ~X264Alone() {
    if (m_encoder) x264_encoder_close(m_encoder);
  }
  bool IsOpen() const { return m_encoder != nullptr; }
  void Encode(const std::uint8_t* i420) {
    std::uint8_t* y = const_cast<std::uint8_t*>(i420);
    m_input.img.plane[0] = y;
    m_input.img.plane[1] = y + kWidth * kHeight;
    m_input.img.plane[2] = y + kWidth * kHeight * 5 / 4;
    m_input.i_pts = m_pts++;
    x264_nal_t* nals;
    int count;
    benchmark::DoNotOptimize(x264_encoder_encode(m_encoder, &nals, &count, &m_input, &m_output));
  }

 private:
  x264_param_t m_param;
  x264_t* m_encoder = nullptr;
  x264_picture_t m_input;
  x264_picture_t m_output;
  std::int64_t m_pts = 0;
};

using Clock = std::chrono::steady_clock;

// Both encoders take the clip in turns of kClip frames, so that both see the same load on a
// shared machine; the counters are each one's frames per second and their ratio.
void LayerBesideX264(benchmark::State& state, FOURCC fourcc) {
  const auto& frames = Clip(fourcc);
  const auto& i420 = Clip(MakeFourCC('I', '4', '2', '0'));
  NoChunks sink;
  ryxds::CH264Encoder encoder(0, sink.handler);
  Configure(encoder);
  if (encoder.Open() != S_OK || encoder.AllocatePictureSlots(MakeFourCC('I', '4', '2', '0')) != S_OK) {
    state.SkipWithError("the encoder did not open");
    return;
  }
  X264Alone alone(encoder);
  if (!alone.IsOpen()) {
    state.SkipWithError("x264 did not open");
    return;
  }
  std::vector<std::uint8_t> preview(encoder.PictureSize());
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kClip; ++i) {
      std::int32_t length = static_cast<std::int32_t>(preview.size());
      encoder.EncodeFrame(frames[i].data(), kWidth, kHeight, fourcc, preview.data(), &length);
    }
    const Clock::time_point t1 = Clock::now();
    for (int i = 0; i < kClip; ++i) alone.Encode(i420[i].data());
    theirs += Clock::now() - t1;
    ours += t1 - t0;
  }
  encoder.Close();
  const double frameCount = static_cast<double>(state.iterations()) * kClip;
  const double oursFps = frameCount / std::chrono::duration<double>(ours).count();
  const double theirsFps = frameCount / std::chrono::duration<double>(theirs).count();
  state.counters["ours_fps"] = oursFps;
  state.counters["x264_fps"] = theirsFps;
  state.counters["ratio"] = oursFps / theirsFps;
}

void CH264Encoder_I420_BesideX264(benchmark::State& state) {
  LayerBesideX264(state, MakeFourCC('I', '4', '2', '0'));
}
void CH264Encoder_YUYV_BesideX264(benchmark::State& state) {
  LayerBesideX264(state, MakeFourCC('Y', 'U', 'Y', 'V'));
}

BENCHMARK(CH264Encoder_I420_BesideX264)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CH264Encoder_YUYV_BesideX264)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
