// Real-time factor of the PCM-to-Nellymoser transcoder in a graph (a source handing over a 60 s
// clip made by ffmpeg as fast as it is taken, the filter, a null renderer), beside ffmpeg's own
// Nellymoser encoder on the same clip, and of our decoder on the packets. One run, one table.
#include <cstdio>
#include <filesystem>
#include <string>

#include "media/encoders/NMTransTypes.h"
#include "media/encoders/bench/TranscoderBench.h"
#include "media/encoders/tests/support/NellymoserTestSignals.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/CreationEntries.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace {

constexpr double kClipSeconds = 60;
constexpr size_t kChunk = 1024;

// Seconds our graph takes to transcode the clip.
double TimeGraph(const std::vector<int16_t>& clip, int rate) {
  ComPtr<IBaseFilter> nm;
  FlvEncNMCreateInstance(nullptr, IID_IBaseFilter, nm.ppv());
  return lvtest::TimeTranscoderGraph({nm.get(), RyxNMTrans::PcmType(rate), rate, 1, nullptr}, clip, kChunk);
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
    lvtest::BenchClock::time_point start = lvtest::BenchClock::now();
    const int peer = lvtest::RunCommand("ffmpeg -v error -y -f s16le -ar " + rateText + " -ac 1 -i " + clip +
                                            " -c:a nellymoser -f null -",
                                        &output);
    const double theirs = lvtest::SecondsSince(start);
    const std::vector<uint8_t> packets = lvtest::EncodeAll(pcm);
    start = lvtest::BenchClock::now();
    const std::vector<int16_t> decoded = lvtest::DecodeAll(packets);
    const double decoder = lvtest::SecondsSince(start);
    if (ours <= 0 || peer != 0 || decoded.empty()) ++failures;
    std::printf("%-8d %12.1f %12.1f %8.2f %12.1f\n", rate, kClipSeconds / ours, kClipSeconds / theirs, theirs / ours,
                kClipSeconds / decoder);
  }
  std::filesystem::remove_all(folder);
  CoUninitialize();
  return failures ? 1 : 0;
}
