// The real-time factor of the AAC encoder filter in a real graph (a PCM source handing over a
// 60 s clip as fast as it is taken, the filter configured as the engine does, a null renderer),
// beside ffmpeg's "-c:a aac" (the same libavcodec encoder) on the same clip, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "media/aacencoder/AacBitrates.h"
#include "media/aacencoder/AacEncoderFilter.h"
#include "media/aacencoder/tests/EngineSettings.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/testsupport/TestSource.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/PinWalk.h"
#include "platform/dshow/SystemClasses.h"

namespace {

constexpr int kSeconds = 60;

// index selects from kAacBitratesKbps: the settings below are 48 kbit/s at 12 and 128 kbit/s at
// 18.
struct Setting {
  int rate, channels;
  LONG index;
};
constexpr Setting kSettings[] = {{22050, 1, 12}, {44100, 2, 18}};

// The bit-rate index is not part of the name, so two settings that differ only in it would share a
// clip.
std::string ClipPath(const Setting& s) {
  return "/tmp/lv_aac_bench_" + std::to_string(s.rate) + "_" + std::to_string(s.channels) + ".raw";
}

// The clip, made by ffmpeg once per setting.
std::vector<BYTE> Clip(const Setting& s) {
  const std::string path = ClipPath(s);
  const std::string command = "ffmpeg -v error -y -f lavfi -i \"sine=frequency=440:sample_rate=" +
                              std::to_string(s.rate) + "\" -t " + std::to_string(kSeconds) + " -ac " +
                              std::to_string(s.channels) + " -f s16le " + path;
  // An empty result tells the benchmark that ffmpeg failed; otherwise the 44100 Hz stereo clip is
  // 60 x 44100 x 4 = 10584000 bytes.
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ComPtr<IPin> PinOf(IBaseFilter* filter, LPCWSTR id) {
  ComPtr<IPin> pin;
  filter->FindPin(id, &pin.p());
  return pin;
}

// Seconds the graph takes from Run to the null renderer's completion.
double EncodeInGraph(const Setting& s, const std::vector<BYTE>& clip) {
  ComPtr<IFilterGraph2> graph;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, uuidof<IFilterGraph2>(), graph.ppv());
  const ryxcommon::DS::MediaType type = ryxcommon::DS::PcmMediaType(WORD(s.channels), DWORD(s.rate), 16);
  // One AAC frame of 16-bit input, 4096 bytes in stereo, so the encoder gets a whole frame per
  // sample; the last one may be shorter.
  const LONG block = 1024 * s.channels * 2;
  std::vector<lvtest::ScriptedSample> script;
  for (std::size_t at = 0; at < clip.size(); at += std::size_t(block)) {
    const std::size_t end = std::min(clip.size(), at + std::size_t(block));
    // The byte offset divided by the bytes of one sample across the channels gives the sample
    // position: offset 4096 in stereo is sample 1024, or 232199 in 100 ns units at 44100 Hz. The
    // encoder does not use the stop time, so start + 1 will do.
    const REFERENCE_TIME start = REFERENCE_TIME(at / std::size_t(s.channels * 2)) * 10000000 / s.rate;
    script.push_back({std::vector<BYTE>(clip.begin() + long(at), clip.begin() + long(end)), start, start + 1, true, false});
  }
  ComPtr<lvtest::TestSource> source = lvtest::TestSource::Create(nullptr, {type, block, 0, -1, 0});
  source->SetScript(std::move(script), true);
  ComPtr<IBaseFilter> encoder, renderer;
  AacEncoderFilter::CreateInstance(nullptr, IID_IBaseFilter, encoder.ppv());
  CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.ppv());
  graph->AddFilter(ComPtr<IBaseFilter>(source.get()), u"Audio Source");
  graph->AddFilter(encoder, u"Audio Encoder");
  graph->AddFilter(renderer, u"Null Renderer");
  // The source is connected first, as the encoder has no output type before its input is
  // connected.
  graph->ConnectDirect(PinOf(source.get(), u"Output"), PinOf(encoder, u"Input"), &type);
  ComPtr<IEnumPins> pins;
  renderer->EnumPins(&pins.p());
  ComPtr<IPin> rendererIn;
  pins->Next(1, &rendererIn.p(), nullptr);
  graph->ConnectDirect(PinOf(encoder, u"Output"), rendererIn, nullptr);
  ComPtr<IAacEncoderParameters> parameters;
  encoder->QueryInterface(uuidof<IAacEncoderParameters>(), parameters.ppv());
  // Before Run, because the encoder opens with the committed settings when streaming starts.
  lvtest::ConfigureAsTheEngine(parameters, s.index);

  ComPtr<IMediaControl> control;
  ComPtr<IMediaEventEx> events;
  graph->QueryInterface(IID_IMediaControl, control.ppv());
  graph->QueryInterface(IID_IMediaEventEx, events.ppv());
  // Building and connecting the graph stays outside the measured time; starting it is inside.
  const auto begin = std::chrono::steady_clock::now();
  control->Run();
  LONG code = 0;
  LONG_PTR first, second;
  // Passes over other events until the completion, and also ends if 60 s go by without an event.
  while (events->GetEvent(&code, &first, &second, 60000) == S_OK && code != EC_COMPLETE) {
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  control->Stop();
  return seconds;
}

// Times the whole ffmpeg process, with its start and the reading of the clip from disk; the output
// goes to the null muxer. A failed run gives 0.
double EncodeWithFfmpeg(const Setting& s) {
  const std::string command = "ffmpeg -v error -y -f s16le -ar " + std::to_string(s.rate) + " -ac " +
                              std::to_string(s.channels) + " -i " + ClipPath(s) + " -c:a aac -b:a " +
                              std::to_string(kAacBitratesKbps[std::size_t(s.index)]) + "k -f null -";
  const auto begin = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_AacEncoderRealTimeFactor(benchmark::State& state) {
  const Setting& s = kSettings[state.range(0)];
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  const std::vector<BYTE> clip = Clip(s);
  if (clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours = EncodeInGraph(s, clip);
    theirs = EncodeWithFfmpeg(s);
  }
  // With 0.5 s for the filter and 1 s for ffmpeg the factors are 120 and 60 and the ratio is 2:
  // above 1 the filter is faster. A failed ffmpeg run shows as 0 instead of dividing by zero.
  state.counters["ours_realtime"] = kSeconds / ours;
  state.counters["ffmpeg_realtime"] = theirs > 0 ? kSeconds / theirs : 0;
  state.counters["ours_over_ffmpeg"] = theirs > 0 ? (kSeconds / ours) / (kSeconds / theirs) : 0;
  // Removed after the loop, as ffmpeg reads the file in each pass.
  std::remove(ClipPath(s).c_str());
  CoUninitialize();
}
BENCHMARK(BM_AacEncoderRealTimeFactor)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
