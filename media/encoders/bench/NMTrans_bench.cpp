// Real-time factor of the PCM-to-Nellymoser transcoder in a graph (a source handing over a 60 s
// clip made by ffmpeg as fast as it is taken, the filter, a null renderer), beside ffmpeg's own
// Nellymoser encoder on the same clip, and of our decoder on the packets. One run, one table.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "media/encoders/NMTransTypes.h"
#include "media/encoders/tests/support/NellymoserTestSignals.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/testsupport/TestSource.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kClipSeconds = 60;
constexpr size_t kChunk = 1024;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seconds our graph takes to transcode the clip.
double TimeGraph(const std::vector<int16_t>& clip, int rate) {
  std::vector<lvtest::ScriptedSample> script;
  for (size_t first = 0; first + kChunk <= clip.size(); first += kChunk) {
    std::vector<BYTE> bytes(kChunk * 2);
    std::memcpy(bytes.data(), clip.data() + first, bytes.size());
    script.push_back({std::move(bytes), REFERENCE_TIME(first * 1e7 / rate), REFERENCE_TIME((first + kChunk) * 1e7 / rate),
                      true, false});
  }
  const LONG samples = LONG(script.size());
  ComPtr<IFilterGraph2> graph = lvtest::CreateSystem<IFilterGraph2>(CLSID_FilterGraph);
  ComPtr<IMediaControl> control;
  graph->QueryInterface(IID_IMediaControl, control.ppv());
  ComPtr<IBaseFilter> nm, renderer = lvtest::CreateSystem<IBaseFilter>(CLSID_NullRenderer);
  FlvEncNMCreateInstance(nullptr, IID_IBaseFilter, nm.ppv());
  ComPtr<lvtest::TestSource> source = lvtest::TestSource::Create(nullptr, {RyxNMTrans::PcmType(rate), 0, 400000, -1, 0});
  source->SetScript(std::move(script), true);
  graph->AddFilter(source.get(), u"Source");
  graph->AddFilter(nm, u"NM");
  graph->AddFilter(renderer, u"Null");
  if (graph->ConnectDirect(lvtest::Pin(source.get(), u"Output"), lvtest::Pin(nm, u"Input"), nullptr) != S_OK ||
      graph->ConnectDirect(lvtest::Pin(nm, u"Output"), lvtest::Pin(renderer, u"In"), nullptr) != S_OK) {
    std::fprintf(stderr, "the graph does not connect\n");
    return -1;
  }
  const Clock::time_point start = Clock::now();
  control->Run();
  while (source->Delivered() + source->Refused() < samples) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double elapsed = SecondsSince(start);
  control->Stop();
  return elapsed;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  const std::string folder = lvtest::MakeTestFolder("nmtransbench");
  std::printf("%-8s %12s %12s %8s %12s\n", "rate", "ours x RT", "ffmpeg x RT", "ratio", "decoder x RT");
  int failures = 0;
  for (const int rate : {44100, 22050, 11025, 8000}) {
    const std::string clip = folder + "/clip.raw";
    std::string output;
    const std::string rateText = std::to_string(rate);
    if (lvtest::RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=" + rateText +
                               " -f lavfi -i anoisesrc=r=" + rateText + ":a=0.05 -filter_complex amix -t 60 -ac 1 -f s16le " + clip,
                           &output) != 0) {
      std::fprintf(stderr, "ffmpeg made no clip: %s\n", output.c_str());
      return 1;
    }
    const std::vector<int16_t> pcm = lvtest::ReadRaw(clip);
    const double ours = TimeGraph(pcm, rate);
    Clock::time_point start = Clock::now();
    const int peer = lvtest::RunCommand("ffmpeg -v error -y -f s16le -ar " + rateText + " -ac 1 -i " + clip +
                                            " -c:a nellymoser -f null -",
                                        &output);
    const double theirs = SecondsSince(start);
    const std::vector<uint8_t> packets = lvtest::EncodeAll(pcm);
    start = Clock::now();
    const std::vector<int16_t> decoded = lvtest::DecodeAll(packets);
    const double decoder = SecondsSince(start);
    if (ours <= 0 || peer != 0 || decoded.empty()) ++failures;
    std::printf("%-8d %12.1f %12.1f %8.2f %12.1f\n", rate, kClipSeconds / ours, kClipSeconds / theirs, theirs / ours,
                kClipSeconds / decoder);
  }
  std::filesystem::remove_all(folder);
  CoUninitialize();
  return failures ? 1 : 0;
}
