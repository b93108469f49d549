// One run of a whole live session: the engine captures "Test Pattern" at 1280x720 and 30 fps and
// "Test Tone", codes three H.264 outputs (1280x720 at 1500 kbit/s, 640x360 at 700, 320x180 at 300)
// and AAC at 128 kbit/s, and publishes them to nginx for 30 s. Beside it, in the same run, ffmpeg
// makes the same three x264 encodes and the AAC from its own test sources in real time and
// publishes them to the same nginx. Reports CPU seconds per second of video and peak memory for
// both, and the ratio ours / ffmpeg.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/ICoreSettings.h"
#include "engine/IVendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"
#include "engine/tests/TestDeviceSettings.h"
#include "media/aacencoder/AacEncoderRegistration.h"
#include "media/capture/CaptureDevices.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/testsupport/CpuSeconds.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/WaitUntil.h"

namespace {

constexpr int kSeconds = 30;
constexpr int kFrameRate = 30;

struct Stream {
  int width, height, kbps;
};
const Stream kStreams[] = {{1280, 720, 1500}, {640, 360, 700}, {320, 180, 300}};

struct Figures {
  double cpu = 0, videoSeconds = 0, peakMb = 0;
  double PerSecond() const { return videoSeconds > 0 ? cpu / videoSeconds : 0; }
};
Figures g_ours;

std::string Url(const publishtest::RtmpServerPeer& nginx) {
  return "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
}

bool HasEvent(lvtest::RecordingCoreSink& sink, const std::u16string& name) {
  for (const lvtest::RecordedEvent& event : sink.Events())
    if (event.name == name) return true;
  return false;
}

// The engine's session; false when it did not run.
bool RunOurs(const publishtest::RtmpServerPeer& nginx, Figures& figures) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  RegisterCaptureDevices();
  RegisterAacEncoderClass();
  lvtest::RecordingCoreSink sink;
  VDCore::IVendaroCore* core = nullptr;
  CreateVendaroCore(&core, &sink);
  bool ran = false;
  if (core && core->Initialize() == S_OK) {
    CaptureSettings settings;
    core->GetDefaultSettings(settings);
    settings.previewEnabled = false;
    lvtest::UseTestDevices(settings, 1280, 720, kFrameRate);
    settings.videoinfo.videoCodec = 2;
    settings.videoinfo.advanced.h264.profile = 1;  // baseline
    settings.videoinfo.advanced.h264.level = 3.1f;
    settings.videoinfo.advanced.h264.keyFrame = 0;  // every second
    settings.videoinfo.outputs.clear();
    for (const Stream& s : kStreams)
      settings.videoinfo.outputs.push_back({DWORD(s.kbps), WORD(s.width), WORD(s.height)});
    settings.audioCodec = 3;
    settings.audioBitrate = 128;
    settings.saveFileSettings.enabled = false;
    settings.streamingEnabled = true;
    const std::string url = Url(nginx);
    settings.servers = {{std::u16string(url.begin(), url.end()), u"Primary", u"", {u"ours1", u"ours2", u"ours3"}}};
    core->SetSettings(settings);
    int video = 0, audio = 0;
    const double cpu = lvbench::CpuSeconds(RUSAGE_SELF);
    if (core->BuildSourceGraph(true, &video, &audio) == S_OK && core->Prepare() == S_OK && core->Start() == S_OK &&
        publishtest::WaitUntil([&] { return HasEvent(sink, u"Graph.Run.Success"); }, 30000)) {
      std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
      VDCore::ICoreSettings* control = nullptr;
      core->QueryInterface(uuidof<VDCore::ICoreSettings>(), reinterpret_cast<void**>(&control));
      EncodingStatistics statistics;
      if (control && control->GetStatistics(&statistics) == S_OK) {
        figures.videoSeconds = statistics.average[0].videoTime / 1000.0;
        for (int i = 0; i < 3; ++i)
          std::printf("ours %dx%d: %d kbit/s, %.1f fps\n", kStreams[i].width, kStreams[i].height,
                      statistics.average[i].videoBitrate, statistics.average[i].muxFrameRate);
      }
      if (control) control->Release();
      ran = core->Stop() == S_OK;
    }
    figures.cpu = lvbench::CpuSeconds(RUSAGE_SELF) - cpu;
  }
  if (!ran)
    for (const lvtest::RecordedEvent& event : sink.Events())
      std::fprintf(stderr, "%s: %s\n", std::string(event.name.begin(), event.name.end()).c_str(),
                   std::string(event.text1.begin(), event.text1.end()).c_str());
  if (core) DestroyVendaroCore(core);
  CoUninitialize();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  figures.peakMb = usage.ru_maxrss / 1024.0;
  return ran;
}

// ffmpeg on the same work, with the parameters our x264 layer sets for a baseline stream.
bool RunFfmpeg(const publishtest::RtmpServerPeer& nginx, Figures& figures) {
  const std::string seconds = std::to_string(kSeconds);
  std::string command = "ffmpeg -nostdin -hide_banner -nostats -v info -benchmark -re -f lavfi -i testsrc2=size=1280x720:"
                        "rate=" + std::to_string(kFrameRate) + ":duration=" + seconds +
                        " -re -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + seconds +
                        " -filter_complex '[0:v]split=3[v0][s1][s2];[s1]scale=640:360[v1];[s2]scale=320:180[v2];"
                        "[1:a]aformat=channel_layouts=stereo,asplit=3[a0][a1][a2]'";
  for (int i = 0; i < 3; ++i) {
    const std::string rate = std::to_string(kStreams[i].kbps);
    command += " -map '[v" + std::to_string(i) + "]' -map '[a" + std::to_string(i) +
               "]' -c:v libx264 -preset veryfast -profile:v baseline -level 31 -b:v " + rate +
               "k -x264-params keyint=30:scenecut=0:open-gop=0:bframes=0:b-pyramid=none:threads=2:sliced-threads=0:"
               "slices=1:rc-lookahead=3:mbtree=0:sync-lookahead=0:subme=2:vbv-maxrate=" +
               rate + ":vbv-bufsize=" + rate + " -c:a aac -b:a 128k -f flv " + Url(nginx) + "/ffmpeg" +
               std::to_string(i + 1);
  }
  const double cpu = lvbench::CpuSeconds(RUSAGE_CHILDREN);
  std::string output;
  const bool ran = lvtest::RunCommand(command + " 2>&1", &output) == 0;
  if (!ran) std::fprintf(stderr, "ffmpeg: %s\n", output.c_str());
  figures.cpu = lvbench::CpuSeconds(RUSAGE_CHILDREN) - cpu;
  figures.videoSeconds = kSeconds;
  // -benchmark prints "bench: ... maxrss=<kB>kB".
  const size_t at = output.find("maxrss=");
  if (at != std::string::npos) figures.peakMb = std::atof(output.c_str() + at + 7) / 1024.0;
  return ran;
}

void Report(benchmark::State& state, const Figures& figures) {
  state.counters["cpu_s_per_video_s"] = figures.PerSecond();
  state.counters["peak_rss_mb"] = figures.peakMb;
  state.counters["video_s"] = figures.videoSeconds;
}

// One nginx for both runs; null when it does not start.
const publishtest::RtmpServerPeer* Nginx() {
  static publishtest::RtmpServerPeer nginx(publishtest::RtmpServerPeer::Kind::kNginx);
  static const bool started = nginx.start();
  return started ? &nginx : nullptr;
}

void BM_EngineSession(benchmark::State& state) {
  for (auto _ : state) {
    if (!Nginx() || !RunOurs(*Nginx(), g_ours)) {
      state.SkipWithError("the session did not run");
      return;
    }
  }
  Report(state, g_ours);
}

void BM_FfmpegSession(benchmark::State& state) {
  Figures ffmpeg;
  for (auto _ : state) {
    if (!Nginx() || !RunFfmpeg(*Nginx(), ffmpeg)) {
      state.SkipWithError("ffmpeg did not run");
      return;
    }
  }
  Report(state, ffmpeg);
  if (ffmpeg.PerSecond() > 0 && g_ours.PerSecond() > 0) state.counters["cpu_ratio_ours_to_ffmpeg"] = g_ours.PerSecond() / ffmpeg.PerSecond();
}

BENCHMARK(BM_EngineSession)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FfmpegSession)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
