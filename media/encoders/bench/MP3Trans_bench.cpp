// Real-time factor of the PCM-to-MP3 transcoder in a graph (a source handing over a 60 s clip
// made by ffmpeg as fast as it is taken, the filter, a null renderer), beside ffmpeg's
// libmp3lame on the same clip at the same rate, channels, bit rate, mode and LAME quality.
#include <cstdio>
#include <filesystem>
#include <string>

#include "media/encoders/MP3TransTypes.h"
#include "media/encoders/bench/TranscoderBench.h"
#include "media/encoders/tests/support/MP3TransRig.h"
#include "media/encoders/tests/support/NellymoserTestSignals.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/CreationEntries.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace {

constexpr double kClipSeconds = 60;
constexpr size_t kChunk = 1024;

struct Setting {
  int rate;
  int channels;
  int kbps;
};

double TimeGraph(const std::vector<int16_t>& clip, const Setting& s) {
  ComPtr<IBaseFilter> mp3;
  MP3TransCreateInstance(nullptr, IID_IBaseFilter, mp3.ppv());
  auto configure = [&](IBaseFilter* filter) {
    ComPtr<IAMStreamConfig> config;
    if (lvtest::Pin(filter, u"Output")->QueryInterface(IID_IAMStreamConfig, config.ppv()) != S_OK) return false;
    ryxcommon::DS::MediaType type = lvtest::FindCapability(config.get(), DWORD(s.rate), DWORD(s.kbps * 125), WORD(s.channels));
    return type.pbFormat && config->SetFormat(&type) == S_OK;
  };
  return lvtest::TimeTranscoderGraph({mp3.get(), MP3Trans::PcmType(WORD(s.channels), DWORD(s.rate)), s.rate, s.channels, configure},
                                     clip, kChunk);
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  const std::string folder = lvtest::MakeTestFolder("mp3transbench");
  std::printf("%-22s %12s %12s %8s\n", "setting", "ours x RT", "ffmpeg x RT", "ours/ffmpeg");
  int failures = 0;
  for (const Setting& s : {Setting{44100, 2, 128}, Setting{22050, 1, 32}}) {
    const std::string clip = folder + "/clip.raw", rate = std::to_string(s.rate), channels = std::to_string(s.channels);
    std::string output;
    if (lvtest::RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=" + rate +
                               " -f lavfi -i anoisesrc=r=" + rate + ":a=0.05 -filter_complex amix -t 60 -ac " + channels +
                               " -f s16le " + clip,
                           &output) != 0) {
      std::fprintf(stderr, "ffmpeg made no clip: %s\n", output.c_str());
      return 1;
    }
    const std::vector<int16_t> pcm = lvtest::ReadRaw(clip);
    const double ours = TimeGraph(pcm, s);
    // Constant bit rate, LAME quality 5, joint stereo for two channels: what the kit sets.
    const lvtest::BenchClock::time_point start = lvtest::BenchClock::now();
    const int peer = lvtest::RunCommand("ffmpeg -v error -y -f s16le -ar " + rate + " -ac " + channels + " -i " + clip +
                                            " -c:a libmp3lame -b:a " + std::to_string(s.kbps) +
                                            "k -compression_level 5 -joint_stereo 1 -f null -",
                                        &output);
    const double theirs = lvtest::SecondsSince(start);
    if (ours <= 0 || peer != 0) ++failures;
    const std::string name = rate + " Hz " + channels + " ch " + std::to_string(s.kbps) + "k";
    std::printf("%-22s %12.1f %12.1f %8.2f\n", name.c_str(), kClipSeconds / ours, kClipSeconds / theirs, theirs / ours);
  }
  std::filesystem::remove_all(folder);
  CoUninitialize();
  return failures ? 1 : 0;
}
