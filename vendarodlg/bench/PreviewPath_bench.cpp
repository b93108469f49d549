// The preview path of the encoder window at 1280 x 720 and 30 frames a second: the input preview
// with the crop overlay blended over it and the output preview of the cropped part, both 100 %,
// each frame handed to the renderers' windows on a streaming thread (I420, as the source graph's
// previews get it) and drawn on the UI thread. Reports the UI thread's CPU time per frame
// (RUSAGE_THREAD), the streaming thread's (the copy into a picture), the frames drawn, and beside
// them ffmpeg converting the same pictures to BGRA (swscale, one thread) in the same run, with the
// ratio of our whole CPU per frame (two pictures copied and drawn) to ffmpeg's (one converted), and
// the load average.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"
#include "platform/testsupport/CpuSeconds.h"
#include "platform/ui/RendererWindows.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WindowHandle.h"
#include "vendarodlg/CropOverlay.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 90, kRate = 30;

QApplication& Application() {
  static int argc = 1;
  static char name[] = "PreviewPath_bench";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own statics may be gone by the time a static application would go.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

// Moving colour bars in I420.
std::vector<BYTE> Picture(int frame) {
  std::vector<BYTE> bytes(kWidth * kHeight * 3 / 2);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) bytes[y * kWidth + x] = BYTE(16 + ((x + frame * 8) / 160) * 28);
  for (int i = kWidth * kHeight; i < int(bytes.size()); ++i) bytes[i] = BYTE(64 + (i % 97));
  return bytes;
}

// ffmpeg's CPU seconds per frame converting the pictures to BGRA; negative when it cannot run.
double FfmpegSecondsPerFrame(const std::vector<std::vector<BYTE>>& pictures) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "lv_preview_bench.yuv";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < kFrames; ++i) {
      const std::vector<BYTE>& picture = pictures[i % pictures.size()];
      out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    }
  }
  const double before = lvbench::CpuSeconds(RUSAGE_CHILDREN);
  const std::string command = "ffmpeg -v error -nostdin -f rawvideo -pix_fmt yuv420p -s 1280x720 -i " + file.string() +
                              " -vf format=bgra -threads 1 -f null - 2>/dev/null";
  const int status = std::system(command.c_str());
  const double seconds = lvbench::CpuSeconds(RUSAGE_CHILDREN) - before;
  std::filesystem::remove(file);
  return status == 0 ? seconds / kFrames : -1;
}

void BM_PreviewPath(benchmark::State& state) {
  Application();
  InstallRendererWindows();
  QWidget panel;
  panel.resize(2 * (kWidth + 4) + 8, kHeight + 4);
  QWidget inputOwner(&panel), outputOwner(&panel);
  inputOwner.setGeometry(0, 0, kWidth + 4, kHeight + 4);
  outputOwner.setGeometry(kWidth + 12, 0, kWidth + 4, kHeight + 4);
  panel.show();

  ComPtr<IRendererWindow> input, output;
  GetRendererWindowFactory()(HwndOf(&inputOwner), &input.p());
  GetRendererWindowFactory()(HwndOf(&outputOwner), &output.p());
  const CropMargins crop{64, 36, 64, 36};
  for (IRendererWindow* window : {input.get(), output.get()}) {
    window->SetWindowPosition(2, 2, kWidth, kHeight);
    window->SetVisible(true);
  }
  QImage overlayPicture(kWidth, kHeight, QImage::Format_RGB32);
  PaintCropOverlay(overlayPicture, true, crop);
  auto overlay = std::make_shared<MixerBitmap>();
  overlay->width = kWidth, overlay->height = kHeight;
  overlay->pixels.assign(reinterpret_cast<const DWORD*>(overlayPicture.constBits()),
                         reinterpret_cast<const DWORD*>(overlayPicture.constBits()) + kWidth * kHeight);
  overlay->alpha = 0.6f, overlay->keyed = true, overlay->key = 0xFFFFFF;
  input->SetMixerBitmap(overlay);

  std::vector<std::vector<BYTE>> pictures;
  for (int i = 0; i < 8; ++i) pictures.push_back(Picture(i));
  VIDEOINFOHEADER format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 3, 12, 0, DWORD(kWidth * kHeight * 3 / 2), 0, 0, 0, 0};
  AM_MEDIA_TYPE type{MEDIATYPE_Video, MEDIASUBTYPE_I420, TRUE, FALSE, 0, FORMAT_VideoInfo, nullptr, sizeof format,
                     reinterpret_cast<BYTE*>(&format)};
  auto* inputWindow = inputOwner.findChild<VideoWindowWidget*>();
  auto* outputWindow = outputOwner.findChild<VideoWindowWidget*>();

  double uiSeconds = 0, streamingSeconds = 0;
  int drawn = 0;
  for (auto _ : state) {
    const int shownBefore = inputWindow->PicturesShown() + outputWindow->PicturesShown();
    std::atomic<bool> done{false};
    std::atomic<double> streaming{0};
    std::thread source([&] {
      const double start = lvbench::CpuSeconds(RUSAGE_THREAD);
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; i < kFrames; ++i) {
        const std::vector<BYTE>& picture = pictures[std::size_t(i) % pictures.size()];
        const VideoFrame whole{0, &type, {0, 0, kWidth, kHeight}, picture.data(), LONG(picture.size()), 0, 0, false};
        VideoFrame cropped = whole;
        cropped.source = {crop.left, crop.top, kWidth - crop.right, kHeight - crop.bottom};
        input->OnVideoFrame(whole);
        output->OnVideoFrame(cropped);
        next += std::chrono::microseconds(1000000 / kRate);
        std::this_thread::sleep_until(next);
      }
      streaming = lvbench::CpuSeconds(RUSAGE_THREAD) - start;
      done = true;
      PostCall(QCoreApplication::instance(), [] {});  // wakes the UI thread's wait
    });
    const double uiStart = lvbench::CpuSeconds(RUSAGE_THREAD);
    // Blocks between the posted pictures, as the program's event loop does.
    while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    uiSeconds += lvbench::CpuSeconds(RUSAGE_THREAD) - uiStart;
    source.join();
    streamingSeconds += streaming;
    drawn += inputWindow->PicturesShown() + outputWindow->PicturesShown() - shownBefore;
  }
  const double frames = double(state.iterations()) * kFrames;
  const double ours = (uiSeconds + streamingSeconds) / frames;
  const double ffmpeg = FfmpegSecondsPerFrame(pictures);
  state.counters["ui_ms_per_frame"] = 1000 * uiSeconds / frames;
  state.counters["streaming_ms_per_frame"] = 1000 * streamingSeconds / frames;
  state.counters["pictures_drawn_share"] = drawn / (2 * frames);
  state.counters["ffmpeg_bgra_ms_per_frame"] = ffmpeg > 0 ? 1000 * ffmpeg : -1;
  state.counters["ratio_ours_to_ffmpeg"] = ffmpeg > 0 ? ours / ffmpeg : -1;
  state.counters["load_1min"] = lvbench::LoadAverage();
  input->Close();
  output->Close();
}

BENCHMARK(BM_PreviewPath)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
