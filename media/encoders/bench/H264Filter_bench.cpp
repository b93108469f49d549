// One run of a three-output live session in a real graph: the resize stand-in hands the frames of
// a 30 fps 720p clip made by ffmpeg (with its 640x360 and 320x180 frames scaled beforehand by
// ffmpeg) as fast as they are taken, the H.264 filter codes 1280x720 at 1500 kbit/s, 640x360 at
// 700 and 320x180 at 300, null renderers take the output. Beside it, in the same run, ffmpeg's
// libx264 makes the same three encodes from the same raw frames with the parameters our x264
// layer sets. Prints frames per second, real-time factor, CPU seconds per second of video and peak
// memory for both, and the ratio ours / ffmpeg.
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "media/encoders/FilterH264Compressor.h"
#include "media/encoders/testsupport/FakeResizeSource.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/dshow/tests/DShowTestKit.h"
#include "platform/testsupport/CpuSeconds.h"

namespace {

// Three seconds at 30 fps. The loaded clips are also divided by this count to find the size of one
// frame.
constexpr int kFrames = 90;
// In units of 100 ns: 10,000,000 / 30, rounded down.
constexpr REFERENCE_TIME kFrameTime = 333333;

struct Stream {
  int width, height, kbps;
};
// The order matters: the first entry is the clip the others are scaled from, and ffmpeg's input
// numbers follow it. RunOurs repeats the sizes and rates in its own arrays, so a change here has
// to be made there too.
const Stream kStreams[] = {{1280, 720, 1500}, {640, 360, 700}, {320, 180, 300}};

struct Figures {
  double seconds = 0, cpu = 0, peakMb = 0;
};

// The width alone tells the files apart, so no two streams may share one.
std::string RawFile(const std::string& folder, const Stream& s) {
  return folder + "/clip" + std::to_string(s.width) + ".yuv";
}

bool MakeClip(const std::string& folder) {
  std::string output;
  const std::string big = RawFile(folder, kStreams[0]);
  if (lvtest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -frames:v " +
                             std::to_string(kFrames) + " -pix_fmt yuv420p -f rawvideo " + big,
                         &output) != 0)
    return false;
  // Both smaller clips are scaled from the big file, which therefore has to be complete first.
  // Doing it here keeps the cost of scaling out of both measurements.
  for (const Stream& s : {kStreams[1], kStreams[2]})
    if (lvtest::RunCommand("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 1280x720 -i " + big + " -s " +
                               std::to_string(s.width) + "x" + std::to_string(s.height) +
                               " -pix_fmt yuv420p -f rawvideo " + RawFile(folder, s),
                           &output) != 0)
      return false;
  return true;
}

// A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the graph in this process and measures only its running. The clips are read into memory
// before the clocks start, so reading them costs no measured time but does count in the peak
// memory.
Figures RunOurs(const std::string& folder) {
  std::vector<std::vector<std::uint8_t>> clips;
  for (const Stream& s : kStreams) clips.push_back(Load(RawFile(folder, s)));
  ComPtr<IFilterGraph2> graph = lvtest::CreateSystem<IFilterGraph2>(CLSID_FilterGraph);
  ComPtr<IMediaControl> control;
  graph->QueryInterface(IID_IMediaControl, control.ppv());
  ComPtr<IBaseFilter> filter;
  ryxds::FilterH264Compressor::CreateInstance(nullptr, nullptr, IID_IBaseFilter, filter.ppv());
  ComPtr<ryxds::IH264Compressor> settings;
  filter->QueryInterface(uuidof<ryxds::IH264Compressor>(), settings.ppv());
  // Levels and key-frame intervals repeat the -level 31 and keyint=33 of the ffmpeg command; the
  // ratio compares like with like only while both sides agree.
  const LONG rates[] = {1500, 700, 300}, profiles[] = {0, 0, 0}, levels[] = {31, 31, 31}, keys[] = {33, 33, 33};
  const double fps[] = {30, 30, 30};
  const ryxds::H264VideoSize sizes[] = {{1280, 720}, {640, 360}, {320, 180}};
  settings->set_NumberOfStreams(3);
  settings->set_TargetBitRates(3, rates);
  settings->set_Profiles(3, profiles);
  settings->set_Levels(3, levels);
  settings->set_FrameRates(3, fps);
  settings->set_KeyFrameIntervals(3, keys);
  settings->set_OutputVideoSizes(3, sizes);
  lvtest::ResizeSourceSettings resize;
  resize.type = ryxcommon::DS::MediaType(MEDIASUBTYPE_I420, 1280, 720, kFrameTime);
  resize.duration = kFrameTime;
  resize.limit = kFrames;
  for (const Stream& s : kStreams) resize.sizes.push_back({s.width, s.height});
  // Captures the clips by reference, so they must outlive the run. The width picks the clip, and
  // anything other than 1280 or 640 gets the last one.
  resize.painter = [&](int width, int, int index, BYTE* frame) {
    const std::vector<std::uint8_t>& clip = clips[width == 1280 ? 0 : width == 640 ? 1 : 2];
    // A 640x360 frame is 640 * 360 * 1.5 = 345,600 bytes, so frame 2 starts at byte 691,200.
    const std::size_t size = clip.size() / kFrames;
    std::memcpy(frame, clip.data() + size * std::size_t(index), size);
  };
  ComPtr<lvtest::FakeResizeSource> source = lvtest::FakeResizeSource::Create(resize);
  graph->AddFilter(source.get(), u"Resize");
  graph->AddFilter(filter, u"H264 Compressor");
  graph->ConnectDirect(lvtest::Pin(source.get(), u"Output"), lvtest::Pin(filter, u"Input"), nullptr);
  std::vector<ComPtr<lvtest::RecordingSink>> sinks;
  // Four sinks for three encodes: 0 to 2 go to Output1 to Output3, and 3 takes the Preview pin.
  for (int i = 0; i < 4; ++i) {
    sinks.push_back(lvtest::RecordingSink::Create(nullptr));
    const std::u16string name = u"Sink" + std::u16string(1, char16_t(u'0' + i));
    graph->AddFilter(sinks.back().get(), name.c_str());
    const std::u16string output = i == 3 ? u"Preview" : u"Output" + std::u16string(1, char16_t(u'1' + i));
    graph->ConnectDirect(lvtest::Pin(filter, output.c_str()), lvtest::Pin(sinks.back().get(), u"Input"), nullptr);
  }
  Figures figures;
  // The clocks start after the graph is connected, so building it is not counted.
  const double cpu = lvbench::CpuSeconds(RUSAGE_SELF);
  const auto began = std::chrono::steady_clock::now();
  control->Run();
  while (source->Delivered() < kFrames) std::this_thread::sleep_for(std::chrono::microseconds(200));
  // Time runs until the source's delivered count reaches kFrames, read about every 200
  // microseconds; stopping the graph comes after both readings.
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  figures.cpu = lvbench::CpuSeconds(RUSAGE_SELF) - cpu;
  control->Stop();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is in kilobytes on Linux and is the highest value since the process began, not just
  // during the run.
  figures.peakMb = usage.ru_maxrss / 1024.0;
  return figures;
}

// One ffmpeg process makes all three encodes, so its time and peak memory compare with one graph
// that has three outputs.
Figures RunFfmpeg(const std::string& folder) {
  // The parameters our layer gives x264, for each of the three encodes.
  std::string command = "ffmpeg -nostdin -hide_banner -nostats -v info -benchmark -y";
  for (const Stream& s : kStreams)
    command += " -f rawvideo -pix_fmt yuv420p -s " + std::to_string(s.width) + "x" + std::to_string(s.height) +
               " -r 30 -i " + RawFile(folder, s);
  // Input i feeds encode i without scaling. For the second stream, "700" becomes -b:v 700k and a
  // vbv-maxrate and vbv-bufsize of 700, which x264 reads in kbit. The null output discards the
  // result.
  for (int i = 0; i < 3; ++i) {
    const std::string rate = std::to_string(kStreams[i].kbps);
    command += " -map " + std::to_string(i) + ":v -c:v libx264 -preset veryfast -profile:v baseline -level 31 -b:v " +
               rate + "k -x264-params keyint=33:scenecut=0:open-gop=0:bframes=0:b-pyramid=none:threads=2:"
               "sliced-threads=0:slices=1:rc-lookahead=3:mbtree=0:sync-lookahead=0:subme=2:vbv-maxrate=" +
               rate + ":vbv-bufsize=" + rate + " -f null -";
  }
  Figures figures;
  // RUSAGE_CHILDREN adds up the children that have ended and been waited for. The ffmpeg runs of
  // MakeClip are already in it, so the difference is what counts.
  const double cpu = lvbench::CpuSeconds(RUSAGE_CHILDREN);
  const auto began = std::chrono::steady_clock::now();
  std::string output;
  if (lvtest::RunCommand(command, &output) != 0) std::fprintf(stderr, "ffmpeg: %s\n", output.c_str());
  // ffmpeg reads its frames from the files: our figure below counts the clips held in memory.
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  figures.cpu = lvbench::CpuSeconds(RUSAGE_CHILDREN) - cpu;
  // -benchmark prints "bench: ... maxrss=<kB>kB".
  const std::size_t at = output.find("maxrss=");
  // Skips the seven characters of "maxrss="; atof then stops at "kB". Without a match the peak
  // stays 0.
  if (at != std::string::npos) figures.peakMb = std::atof(output.c_str() + at + 7) / 1024.0;
  return figures;
}

void Print(const char* who, const Figures& f) {
  // 90 frames are 3 seconds of video: a run of 0.5 s with 1.5 s of CPU prints 180 fps, a factor of
  // 6 and 0.5 CPU seconds per second.
  const double video = kFrames / 30.0;
  std::printf("%-8s %7.1f fps  real-time factor %5.2f  %5.2f CPU s per s of video  peak %6.1f MB\n", who,
              kFrames / f.seconds, video / f.seconds, f.cpu / video, f.peakMb);
}

}  // namespace

int main() {
  const std::string folder = lvtest::MakeTestFolder("h264filterbench");
  if (!MakeClip(folder)) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Has to come before RunOurs, which creates the filter graph by its class id.
  RegisterSystemClasses();
  const Figures ours = RunOurs(folder);
  // The graph, filters and sinks are local to RunOurs, so their references are gone before COM is
  // shut down.
  CoUninitialize();
  const Figures ffmpeg = RunFfmpeg(folder);
  // Both runs read the clips from this folder, so it is removed only after the second.
  std::filesystem::remove_all(folder);
  double clipMb = 0;
  // I420 takes 1.5 bytes per pixel: the three clips come to about 118.7 + 29.7 + 7.4 = 155.7 MB,
  // printed so that it can be set against our peak.
  for (const Stream& s : kStreams) clipMb += s.width * s.height * 1.5 * kFrames / (1024.0 * 1024.0);
  Print("ours", ours);
  std::printf("         (of which %.1f MB are the raw clips the source hands out)\n", clipMb);
  Print("ffmpeg", ffmpeg);
  // Below 1 means that our side took less.
  std::printf("ratio ours / ffmpeg: time %.2f, CPU %.2f\n", ours.seconds / ffmpeg.seconds, ours.cpu / ffmpeg.cpu);
  return 0;
}
