// Whole live sessions, ours beside ffmpeg on the same pictures in the same run. The engine captures
// the test pattern (or a clip from ffmpeg's lavfi), written once into a Y4M file, from that file (a
// camera of given pictures) with "Test Tone", codes, publishes to nginx and archives each output;
// ffmpeg reads the same file in real time (-re) and codes the same outputs into files. Three
// sessions:
// - H.264: 1280x720 at 1500 kbit/s, 640x360 at 700, 320x180 at 300, with AAC 128 kbit/s; ffmpeg
//   with the x264 parameters our x264 layer sets;
// - VP6 640x480 at 800 kbit/s with MP3 128 kbit/s from the testsrc2 clip; ffmpeg codes libvpx VP8
//   in real time (cpu-used 8) at the same rate;
// - idle: the VP6 session from a 1 fps source; the CPU per second of wall time (from /proc) less
//   what its frames cost to code at the VP6 session's CPU per frame.
// Each run reports CPU seconds per second of media (the media the first output's file holds: the
// CPU is counted from the start of the graph to its stop, so the frames coded while the graph
// starts and drains count too), the delivered video rate and PSNR against the
// source of every output for both sides, the CPU ratio ours / ffmpeg with the ratio of the
// delivered rates beside it (a CPU ratio means little unless that is near 1), and the load average.
// ffmpeg's run (its default threads for VP8) codes at the same time as ours, so that the load
// other work puts on the machine, which changes from one second to the next, weighs on both alike.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ICoreSettings.h"
#include "engine/IVendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"
#include "engine/tests/TestDeviceSettings.h"
#include "engine/testsupport/Y4mCamera.h"
#include "media/aacencoder/AacEncoderRegistration.h"
#include "media/capture/CaptureDevices.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/capture/CaptureDeviceList.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/testsupport/CpuSeconds.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/WaitUntil.h"

namespace {

constexpr int kSeconds = 10;
constexpr int kFrameRate = 30;
constexpr char16_t kPatternCamera[] = u"Pattern File";

struct Output {
  int width, height, kbps;
};

struct Session {
  const char* name;
  WORD videoCodec;  // 1 VP6, 2 H.264
  WORD audioCodec;  // 1 MP3, 3 AAC
  int frameRate;
  std::vector<Output> outputs;
  // ffmpeg's lavfi source the pictures come from; null: the test pattern.
  const char* clip = nullptr;
};

const Session kH264{"h264", 2, 3, kFrameRate, {{1280, 720, 1500}, {640, 360, 700}, {320, 180, 300}}};
// The pattern is so easy that neither VP6 nor VP8 reaches 800 kbit/s on it, each stopping at its
// own finest quantizer (about 390 and 250 kbit/s): on a moving clip both deliver the target.
const Session kVp6{"vp6", 1, 1, kFrameRate, {{640, 480, 800}}, "testsrc2"};
const Session kIdle{"idle", 1, 1, 1, {{640, 480, 800}}};

struct Figures {
  double cpu = 0, mediaSeconds = 0;
  std::vector<double> kbps, psnr, seconds;
  double PerSecond() const { return mediaSeconds > 0 ? cpu / mediaSeconds : 0; }
};

// Never destroyed: the exit handler that removes the folder runs after the destructors of the
// statics made once it was registered, so a string here would be gone (and the folder, half a
// gigabyte of pictures and files, left behind).
const std::string& Folder() {
  static const std::string* folder = [] {
    char name[] = "/tmp/lv_session_bench_XXXXXX";
    if (!mkdtemp(name)) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return new std::string(name);
  }();
  return *folder;
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  lvtest::RunCommand(command + " 2>&1", &output);
  return output;
}

// The pattern of the "Test Pattern" device, frame n at stream time n / rate, or the lavfi `clip`,
// as Y4M: what both sides code.
std::string PatternFile(int width, int height, int frameRate, const char* clip) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string path =
      Folder() + "/" + (clip ? clip : "pattern") + "_" + size + "_" + std::to_string(frameRate) + ".y4m";
  if (access(path.c_str(), R_OK) == 0) return path;
  // A second more than the session, for the start of the graph.
  const int frames = (kSeconds + 1) * frameRate;
  const bool written =
      clip ? lvtest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i " + std::string(clip) + "=size=" + size +
                                    ":rate=" + std::to_string(frameRate) + " -frames:v " + std::to_string(frames) +
                                    " -pix_fmt yuv420p -f yuv4mpegpipe '" + path + "'",
                                nullptr) == 0
           : lvtest::WritePatternY4m(path, width, height, frameRate, frames);
  if (!written) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return path;
}

// The video stream's rate from its packets (kbit/s), the media it holds (from its first picture
// to the end of its last at `frameRate`), and its PSNR against the pattern (at the
// `source` size), frame i of the file, scaled up to that size with bicubic filtering, against frame
// i of the pattern: a scaled output counts its scaler's loss with its coding's, whichever scaler.
void Measure(const std::string& file, const Output& source, const std::string& pattern, int frameRate,
             Figures& figures) {
  const std::string packets =
      CommandOutput("ffprobe -v error -select_streams v -show_entries packet=size,pts_time -of csv=p=0 '" + file + "'");
  double bytes = 0, first = -1, last = 0;
  for (std::size_t at = 0; at < packets.size();) {
    double size = 0, time = 0;
    if (std::sscanf(packets.c_str() + at, "%lf,%lf", &time, &size) == 2) {
      bytes += size;
      if (first < 0) first = time;
      last = time;
    }
    const std::size_t end = packets.find('\n', at);
    at = end == std::string::npos ? packets.size() : end + 1;
  }
  figures.kbps.push_back(last > first ? bytes * 8 / (last - first) / 1000 : 0);
  figures.seconds.push_back(first < 0 ? 0 : last - first + 1.0 / frameRate);
  const std::string size = std::to_string(source.width) + ":" + std::to_string(source.height);
  const std::string psnr =
      CommandOutput("ffmpeg -nostdin -hide_banner -i '" + file + "' -i '" + pattern + "' -lavfi '[0:v]scale=" + size +
                    ":flags=bicubic,settb=1/30,setpts=N[m];[1:v]settb=1/30,setpts=N[r];"
                    "[m][r]psnr=shortest=1' -f null -");
  const std::size_t at = psnr.find("average:");
  figures.psnr.push_back(at == std::string::npos ? 0 : std::atof(psnr.c_str() + at + 8));
}

// The size both sides capture and scale from.
Output CaptureSize(const Session& session) {
  return session.videoCodec == 2 ? Output{1280, 720, 0} : Output{session.outputs.front().width,
                                                                  session.outputs.front().height, 0};
}

std::string CaptureFile(const Session& session) {
  const Output size = CaptureSize(session);
  return PatternFile(size.width, size.height, session.frameRate, session.clip);
}

std::string Url(const publishtest::RtmpServerPeer& nginx) {
  return "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
}

bool HasEvent(lvtest::RecordingCoreSink& sink, const std::u16string& name) {
  for (const lvtest::RecordedEvent& event : sink.Events())
    if (event.name == name) return true;
  return false;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// This process's user and system time, from /proc.
double ProcCpuSeconds() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  unsigned long long utime = 0, stime = 0;
  // Fields after the command: state (3) ... utime (14), stime (15).
  std::sscanf(text.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime);
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string OutputFile(const std::string& side, const Session& session, std::size_t i, const char* extension) {
  return Folder() + "/" + side + "_" + session.name + "_" + std::to_string(i) + extension;
}

// The engine's session, its files measured afterwards; false when it did not run. `wallCpu` gets
// the CPU per wall second.
bool RunOurs(const Session& session, const publishtest::RtmpServerPeer& nginx, Figures& figures, double* wallCpu) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  RegisterCaptureDevices();
  RegisterAacEncoderClass();
  lvtest::RecordingCoreSink sink;
  VDCore::IVendaroCore* core = nullptr;
  CreateVendaroCore(&core, &sink);
  bool ran = false;
  const int captureWidth = CaptureSize(session).width, captureHeight = CaptureSize(session).height;
  const std::string pattern = CaptureFile(session);
  const DWORD camera = AddCaptureDevice(CLSID_VideoInputDeviceCategory, kPatternCamera,
                                        [pattern](REFIID riid, void** ppv) {
                                          return lvtest::Y4mCamera::CreateInstance(pattern, riid, ppv);
                                        });
  if (core && core->Initialize() == S_OK) {
    CaptureSettings settings;
    core->GetDefaultSettings(settings);
    settings.previewEnabled = false;
    lvtest::UseTestDevices(settings, WORD(captureWidth), WORD(captureHeight), session.frameRate);
    settings.videoinfo.videodevice = kPatternCamera;
    settings.videoinfo.videoCodec = session.videoCodec;
    settings.videoinfo.advanced.h264.profile = 1;  // baseline
    settings.videoinfo.advanced.h264.level = 3.1f;
    settings.videoinfo.advanced.h264.keyFrame = 0;  // every second
    settings.videoinfo.advanced.vp6.keyFrame = 1;
    settings.videoinfo.outputs.clear();
    std::vector<std::u16string> names;
    settings.saveFileSettings.enabled = true;
    settings.saveFileSettings.files.clear();
    for (std::size_t i = 0; i < session.outputs.size(); ++i) {
      const Output& o = session.outputs[i];
      settings.videoinfo.outputs.push_back({DWORD(o.kbps), WORD(o.width), WORD(o.height)});
      names.push_back(Wide(std::string("ours_") + session.name + std::to_string(i)));
      const std::string file = OutputFile("ours", session, i, ".flv");
      std::remove(file.c_str());
      settings.saveFileSettings.files.push_back(Wide(file));
    }
    settings.audioCodec = session.audioCodec;
    settings.audioBitrate = 128;
    settings.streamingEnabled = true;
    settings.servers = {{Wide(Url(nginx)), u"Primary", u"", names}};
    core->SetSettings(settings);
    int video = 0, audio = 0;
    const double cpu = lvbench::CpuSeconds(RUSAGE_SELF);
    if (core->BuildSourceGraph(true, &video, &audio) == S_OK && core->Prepare() == S_OK && core->Start() == S_OK &&
        publishtest::WaitUntil([&] { return HasEvent(sink, u"Graph.Run.Success"); }, 30000)) {
      const double procStart = ProcCpuSeconds();
      const auto wallStart = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
      *wallCpu = (ProcCpuSeconds() - procStart) /
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
      VDCore::ICoreSettings* control = nullptr;
      core->QueryInterface(uuidof<VDCore::ICoreSettings>(), reinterpret_cast<void**>(&control));
      EncodingStatistics statistics;
      if (control && control->GetStatistics(&statistics) == S_OK) {
        for (std::size_t i = 0; i < session.outputs.size(); ++i)
          std::printf("ours %s %dx%d: %d kbit/s, %.1f fps, %.2f s muxed\n", session.name, session.outputs[i].width,
                      session.outputs[i].height, statistics.average[i].videoBitrate,
                      statistics.average[i].muxFrameRate, statistics.average[i].videoTime / 1000.0);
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
  RemoveCaptureDevice(camera);
  CoUninitialize();
  return ran;
}

// ffmpeg on the same work: H.264 with the parameters our x264 layer sets for a baseline stream,
// VP6's counterpart libvpx VP8 in real time, on its default threads or on `threads` ("1"). `side`
// names its files.
bool RunFfmpeg(const Session& session, const std::string& threads, const std::string& side, Figures& figures) {
  const int width = CaptureSize(session).width, height = CaptureSize(session).height;
  const std::string pattern = CaptureFile(session);
  const std::size_t count = session.outputs.size();
  std::string split = "[0:v]split=" + std::to_string(count);
  std::string scales, audio = "[1:a]aformat=channel_layouts=stereo,asplit=" + std::to_string(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Output& o = session.outputs[i];
    const std::string n = std::to_string(i);
    audio += "[a" + n + "]";
    if (o.width == width && o.height == height) {
      split += "[v" + n + "]";
    } else {
      split += "[s" + n + "]";
      scales += ";[s" + n + "]scale=" + std::to_string(o.width) + ":" + std::to_string(o.height) + "[v" + n + "]";
    }
  }
  const std::string seconds = std::to_string(kSeconds);
  std::string command = "ffmpeg -nostdin -hide_banner -nostats -v error -y -re -t " + seconds + " -i '" + pattern +
                        "' -re -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + seconds +
                        " -filter_complex '" + split + scales + ";" + audio + "'";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string rate = std::to_string(session.outputs[i].kbps);
    const std::string n = std::to_string(i);
    command += " -map '[v" + n + "]' -map '[a" + n + "]'";
    if (session.videoCodec == 2)
      command += " -c:v libx264 -preset veryfast -profile:v baseline -level 31 -b:v " + rate +
                 "k -x264-params keyint=30:scenecut=0:open-gop=0:bframes=0:b-pyramid=none:threads=2:"
                 "sliced-threads=0:slices=1:rc-lookahead=3:mbtree=0:sync-lookahead=0:subme=2:vbv-maxrate=" +
                 rate + ":vbv-bufsize=" + rate + " -c:a aac -b:a 128k -f flv '" + OutputFile(side, session, i, ".flv") +
                 "'";
    else
      command += (threads.empty() ? "" : " -threads " + threads) + " -c:v libvpx -deadline realtime -cpu-used 8 -b:v " +
                 rate + "k -maxrate " + rate + "k -bufsize " + rate +
                 "k -g 30 -c:a libmp3lame -b:a 128k -f matroska '" + OutputFile(side, session, i, ".mkv") + "'";
  }
  const double cpu = lvbench::CpuSeconds(RUSAGE_CHILDREN);
  std::string output;
  const bool ran = lvtest::RunCommand(command + " 2>&1", &output) == 0;
  if (!ran) std::fprintf(stderr, "ffmpeg: %s\n", output.c_str());
  figures.cpu = lvbench::CpuSeconds(RUSAGE_CHILDREN) - cpu;
  return ran;
}

// Rates, PSNR and media of one side's files.
void MeasureFiles(const Session& session, const std::string& side, const char* extension, Figures& figures) {
  for (std::size_t i = 0; i < session.outputs.size(); ++i)
    Measure(OutputFile(side, session, i, extension), CaptureSize(session), CaptureFile(session), session.frameRate,
            figures);
  figures.mediaSeconds = figures.seconds.empty() ? 0 : figures.seconds.front();
}

// One nginx for every run; null when it does not start.
const publishtest::RtmpServerPeer* Nginx() {
  static publishtest::RtmpServerPeer nginx(publishtest::RtmpServerPeer::Kind::kNginx);
  static const bool started = nginx.start();
  return started ? &nginx : nullptr;
}

void Report(benchmark::State& state, const char* side, const Session& session, const Figures& figures) {
  state.counters[std::string(side) + "_cpu_s_per_media_s"] = figures.PerSecond();
  for (std::size_t i = 0; i < figures.kbps.size(); ++i) {
    const std::string output = std::string(side) + "_" + std::to_string(session.outputs[i].height) + "p_";
    state.counters[output + "kbps"] = figures.kbps[i];
    state.counters[output + "psnr"] = figures.psnr[i];
  }
  state.counters[std::string(side) + "_media_s"] = figures.mediaSeconds;
}

// The VP6 session's CPU per coded frame in this run, for the idle figure.
double g_vp6CpuPerFrame = 0;

std::string Side(const std::string& threads) { return threads.empty() ? "ffmpeg" : "ffmpeg_threads" + threads; }

void BM_Session(benchmark::State& state, const Session& session) {
  // libvpx's own threads spin while they wait: on a loaded machine its default threads cost many
  // times its one-thread figure, the fair comparison there.
  const std::vector<std::string> threadings = &session == &kIdle       ? std::vector<std::string>{}
                                              : session.videoCodec == 2 ? std::vector<std::string>{""}
                                                                        : std::vector<std::string>{"", "1"};
  const char* peerExtension = session.videoCodec == 2 ? ".flv" : ".mkv";
  for (auto _ : state) {
    state.counters["load_1min"] = lvbench::LoadAverage();
    CaptureFile(session);
    if (!Nginx()) {
      state.SkipWithError("nginx did not start");
      return;
    }
    // No other child of this process ends while ffmpeg codes beside our session (the files are
    // measured afterwards), so its CPU is the children's.
    std::vector<Figures> peers(threadings.size());
    bool peersRan = true;
    std::thread beside;
    if (!threadings.empty())
      beside = std::thread([&] { peersRan = RunFfmpeg(session, threadings[0], Side(threadings[0]), peers[0]); });
    Figures ours;
    double wallCpu = 0;
    const bool oursRan = RunOurs(session, *Nginx(), ours, &wallCpu);
    if (beside.joinable()) beside.join();
    if (!oursRan) {
      state.SkipWithError("the session did not run");
      return;
    }
    MeasureFiles(session, "ours", ".flv", ours);
    Report(state, "ours", session, ours);
    if (&session == &kIdle) {
      state.counters["ours_cpu_per_wall_s"] = wallCpu;
      state.counters["ours_cpu_per_wall_s_beyond_coding"] = wallCpu - g_vp6CpuPerFrame * session.frameRate;
      continue;
    }
    if (&session == &kVp6 && ours.mediaSeconds > 0) g_vp6CpuPerFrame = ours.cpu / (ours.mediaSeconds * kFrameRate);
    for (std::size_t t = 1; t < threadings.size() && peersRan; ++t)
      peersRan = RunFfmpeg(session, threadings[t], Side(threadings[t]), peers[t]);
    if (!peersRan) {
      state.SkipWithError("ffmpeg did not run");
      return;
    }
    for (std::size_t t = 0; t < threadings.size(); ++t) {
      const std::string side = Side(threadings[t]);
      Figures& ffmpeg = peers[t];
      MeasureFiles(session, side, peerExtension, ffmpeg);
      Report(state, side.c_str(), session, ffmpeg);
      if (ffmpeg.PerSecond() > 0) state.counters["cpu_ratio_ours_to_" + side] = ours.PerSecond() / ffmpeg.PerSecond();
      if (!ffmpeg.kbps.empty() && ffmpeg.kbps.front() > 0 && !ours.kbps.empty())
        state.counters["rate_ratio_ours_to_" + side] = ours.kbps.front() / ffmpeg.kbps.front();
    }
  }
}

BENCHMARK_CAPTURE(BM_Session, h264, kH264)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Session, vp6, kVp6)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Session, idle, kIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// Three repetitions of each session unless the command line says how many (the test suite's short
// run asks for one: it checks that the sessions run, not their figures).
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=3";
  if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::strncmp(a, "--benchmark_repetitions", 23) == 0; }))
    args.push_back(repetitions.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
