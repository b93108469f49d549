// The VP6 encoder filter in a graph: the resize stand-in hands 30 fps frames as fast as they are
// taken, the filter codes them with the real codec at the engine's live settings, recording
// renderers take the output. Beside it, in the same run, the codec alone through Vp6DriverProc on
// the same frames and settings (one instance per size group, one after the other), and the
// filter's own cost per frame over a fake driver that does no work.
#include <benchmark/benchmark.h>


#include <chrono>
#include <thread>

#include "codecs/vp6/tests/driver/DriverTestSupport.h"
#include "media/encoders/FilterVP62Pyrel8E.h"
#include "media/encoders/testsupport/FakeResizeSource.h"
#include "media/encoders/testsupport/FakeVp6Driver.h"
#include "media/encoders/testsupport/SyntheticVideo.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace {

using ryxds::FilterVP62Pyrel8E;
using ryxds::IVP62Pyrel8E2;
using ryxds::Vp6StreamSize;

constexpr int kFrames = 60;
// In 100 ns units, so a run of 60 frames covers two seconds of video.
constexpr REFERENCE_TIME kFrameTime = 333333;

struct Stream {
  LONG width, height, kbps;
};

const std::vector<Stream> kOne = {{640, 480, 800}};
// The last two streams share a size, so CodecAlone codes them together in one instance and the
// first in another.
const std::vector<Stream> kThree = {{1280, 720, 1500}, {640, 360, 700}, {640, 360, 500}};

// The engine's quantizer limit for "Good Quality - Good Framerate".
LONG Quality(const Stream& s) {
  // Bits per pixel of one frame at 30 fps. 640x480 at 800 kbps gives 800000 / 30 / 307200 = 0.087,
  // which falls below 0.12 and yields 55; 1280x720 at 1500 kbps gives 0.054 and yields 58.
  const double bpp = s.kbps * 1000.0 / 30 / s.width / s.height;
  return bpp < 0.03 ? 62 : bpp < 0.07 ? 58 : bpp < 0.12 ? 55 : bpp < 0.2 ? 45 : 32;
}

// The live settings the engine gives the filter (Mode 0, EndUsage 0, dropping allowed, Speed
// "Average", a 5 s window, key frames every 2 s).
void LiveSettings(IVP62Pyrel8E2* settings, const std::vector<Stream>& streams) {
  // The three arrays run in parallel: index i is the same stream in each, and all have n entries.
  std::vector<LONG> rates, qualities;
  std::vector<Vp6StreamSize> sizes;
  for (const Stream& s : streams) {
    rates.push_back(s.kbps);
    qualities.push_back(Quality(s));
    sizes.push_back({s.width, s.height});
  }
  const LONG n = LONG(streams.size());
  settings->SetStreamCount(n);
  settings->SetBitrates(n, rates.data());
  settings->SetSizes(n, sizes.data());
  settings->SetMode(0);
  settings->SetEndUsage(0);
  settings->SetAllowDF(1);
  settings->SetNoiseSensitivity(0);
  settings->SetSpeed(8);
  settings->SetMaximumBufferSize(5000);
  settings->SetOptimalBufferLevel(5000);
  settings->SetStartingBufferLevel(5000);
  settings->SetQualities(n, qualities.data());
  // 60 frames at 30 fps is the same two seconds as the interval set next. A benchmark run is 60
  // frames long, so only its first frame falls on this boundary.
  settings->SetForceKeyFrameEvery(60);
  settings->SetKeyFrameInterval(2000);
}

// One graph run of kFrames frames; the seconds from Run to the last end of stream.
double RunFilter(const std::vector<Stream>& streams, ryxds::Vp6DriverProcedure driver) {
  ComPtr<IFilterGraph2> graph = lvtest::CreateSystem<IFilterGraph2>(CLSID_FilterGraph);
  ComPtr<IMediaControl> control;
  graph->QueryInterface(IID_IMediaControl, control.ppv());
  IBaseFilter* created = nullptr;
  FilterVP62Pyrel8E::CreateInstance(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&created));
  ComPtr<FilterVP62Pyrel8E> filter;
  // The downcast holds because the class's own CreateInstance made the object. Attach takes over
  // the reference that call returned, so no extra Release is needed.
  filter.Attach(static_cast<FilterVP62Pyrel8E*>(created));
  // The driver and the settings go in before any pin is connected, and before the output pins are
  // looked up by number below.
  filter->SetDriverProc(driver);
  ComPtr<IVP62Pyrel8E2> settings;
  filter->QueryInterface(uuidof<IVP62Pyrel8E2>(), settings.ppv());
  LiveSettings(settings, streams);
  lvtest::ResizeSourceSettings resize;
  // The input type carries the first stream's size; the sizes of all streams, the first included,
  // are listed separately in resize.sizes.
  resize.type = ryxcommon::DS::MediaType(MEDIASUBTYPE_I420, streams[0].width, streams[0].height, kFrameTime);
  resize.duration = kFrameTime;
  resize.limit = kFrames;
  for (const Stream& s : streams) resize.sizes.push_back({int(s.width), int(s.height)});
  ComPtr<lvtest::FakeResizeSource> source = lvtest::FakeResizeSource::Create(resize);
  graph->AddFilter(source.get(), u"Resize");
  graph->AddFilter(filter.get(), u"VP62_PY8 Compressor");
  graph->ConnectDirect(lvtest::Pin(source.get(), u"Output"), lvtest::Pin(filter.get(), u"Input"), nullptr);
  std::vector<ComPtr<lvtest::RecordingSink>> sinks;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    sinks.push_back(lvtest::RecordingSink::Create(nullptr));
    // Pin and sink names count from 1, so stream 0 connects Output1 to Sink1. The number is plain
    // ASCII digits, so widening it char by char gives valid UTF-16.
    const std::string number = std::to_string(i + 1);
    const std::u16string name = u"Sink" + std::u16string(number.begin(), number.end());
    graph->AddFilter(sinks.back().get(), name.c_str());
    const std::u16string output = u"Output" + std::u16string(number.begin(), number.end());
    graph->ConnectDirect(lvtest::Pin(filter.get(), output.c_str()), lvtest::Pin(sinks.back().get(), u"Input"), nullptr);
  }
  // Graph building, settings and connections are done by now and do not count towards the result.
  const auto began = std::chrono::steady_clock::now();
  control->Run();
  // Waiting for the sinks one after another still ends at the last end of stream, since a sink
  // that has already finished passes at once. The 200 microsecond sleep limits how finely the end
  // is seen.
  for (auto& sink : sinks)
    while (sink->Controls().endOfStreams == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  control->Stop();
  return seconds;
}

void Report(benchmark::State& state, double seconds, double frames) {
  // The benchmarks are registered with UseManualTime, so the library reports this value and not
  // its own loop time. For example, 60 frames in 0.5 s show as 120 fps and a real-time factor of
  // 4.
  state.SetIterationTime(seconds);
  state.counters["fps"] = frames / seconds;
  state.counters["real-time factor"] = frames / seconds / 30.0;
}

void FilterRealCodec(benchmark::State& state, const std::vector<Stream>& streams) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  // Each iteration builds a new graph and filter, so no codec state carries over from one run to
  // the next.
  for (auto _ : state) Report(state, RunFilter(streams, vp6::Vp6DriverProc), kFrames);
  CoUninitialize();
}

// The codec alone: one instance per size group, coding the group's streams in one call.
void CodecAlone(benchmark::State& state, const std::vector<Stream>& streams) {
  using namespace vp6::test;
  // The size member is the first stream of the group; only its width and height are used, while
  // the bit rates come from members.
  struct Group {
    Stream size;
    std::vector<Stream> members;
  };
  // Groups keep the order in which sizes first appear. kThree becomes 1280x720 with one member
  // (1500 kbps) and 640x360 with two (700 and 500 kbps).
  std::vector<Group> groups;
  for (const Stream& s : streams) {
    auto same = std::find_if(groups.begin(), groups.end(),
                             [&](const Group& g) { return g.size.width == s.width && g.size.height == s.height; });
    if (same == groups.end()) groups.push_back({s, {s}});
    else same->members.push_back(s);
  }
  for (auto _ : state) {
    // Sums the groups' coding times, since they run one after the other on the calling thread.
    double seconds = 0;
    for (const Group& g : groups) {
      // All frames are made up front so that generating them is not timed.
      std::vector<std::vector<std::uint8_t>> frames;
      for (int f = 0; f < kFrames; ++f)
        frames.push_back(lvtest::SyntheticFrame(MakeFourCC('I', '4', '2', '0'), g.size.width, g.size.height, f));
      // Repeats the values of LiveSettings where both set a field, so that the filter and the bare
      // codec can be compared.
      ryxds::Vp6EncoderSettings record;
      record.frameWidth = g.size.width;
      record.frameHeight = g.size.height;
      record.streamCount = int(g.members.size());
      record.frameRateNumerator = 30000;
      record.mode = 0;
      record.endUsage = 0;
      record.allowDF = 1;
      record.speed = 8;
      record.maximumBufferSize = record.optimalBufferLevel = record.startingBufferLevel = 5000;
      record.forceKeyFrameEvery = 60;
      // Grows with width plus height: 640x480 gives 1120 * 2 / 10 = 224, and 1280x720 gives 400.
      record.keyFrameDataTarget = (g.size.width + g.size.height) * 2 / 10;
      for (std::size_t j = 0; j < g.members.size(); ++j) {
        record.targetBitRate[j] = g.members[j].kbps;
        record.quality[j] = Quality(g.members[j]);
      }
      const DWORD_PTR id = OpenCodec();
      // The settings reach the codec as a byte copy of the record, handed over before compression
      // begins.
      std::vector<std::uint8_t> bytes(record.Bytes().begin(), record.Bytes().end());
      SetState(id, bytes);
      // A negative height marks a top-down picture in a BITMAPINFOHEADER; I420 takes 12 bits per
      // pixel.
      const BITMAPINFOHEADER input = Header(g.size.width, -g.size.height, MakeFourCC('I', '4', '2', '0'), 12);
      BITMAPINFOHEADER output = input;
      output.biCompression = MakeFourCC('V', 'P', '6', '2');
      Send(id, ICM_COMPRESS_BEGIN, P(&input), P(&output));
      CompressCall call(input, int(g.members.size()));
      // Only the compress calls are timed; opening, configuring, begin, end and closing are left
      // out.
      const auto began = std::chrono::steady_clock::now();
      // The last argument is 1 only for frame 0, because f stays below 60.
      for (int f = 0; f < kFrames; ++f) call.Run(id, frames[std::size_t(f)].data(), f % 60 == 0 ? 1 : 0);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      Send(id, ICM_COMPRESS_END);
      CloseCodec(id);
    }
    // Frames are counted once however many streams and groups are coded, as in FilterRealCodec, so
    // both rates mean source frames per second with all sizes done.
    Report(state, seconds, kFrames);
  }
}

// The filter over a driver that codes nothing: hand-over, wait and delivery per frame.
void FilterOwnCost(benchmark::State& state) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  lvtest::FakeVp6Driver driver;
  std::vector<Stream> streams;
  // Sizes cycle through 64x48, 48x32 and 32x16 while the bit rate rises by one. Ten streams thus
  // make three size groups of 4, 3 and 3 members.
  for (int i = 0; i < state.range(0); ++i) streams.push_back({64 - 16 * (i % 3), 48 - 16 * (i % 3), 300 + i});
  for (auto _ : state) {
    const double seconds = RunFilter(streams, &lvtest::FakeVp6Driver::Proc);
    state.SetIterationTime(seconds);
    // Covers all streams of a frame together: 3 ms for 60 frames is 50 us. Each iteration
    // overwrites the counter, so the last of the three runs is shown, while the iteration times
    // are accumulated.
    state.counters["us per frame"] = seconds * 1e6 / kFrames;
  }
  CoUninitialize();
}

// Each real-codec benchmark is a single run of 60 frames, and the filter and codec entries for a
// setup stand next to each other for comparison.
BENCHMARK_CAPTURE(FilterRealCodec, 1x640x480, kOne)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecAlone, 1x640x480, kOne)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterRealCodec, 3streams720p360p, kThree)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecAlone, 3streams720p360p, kThree)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FilterOwnCost)->Arg(1)->Arg(3)->Arg(10)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
