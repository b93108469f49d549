// The meter's peaks against ffmpeg's astats: a stereo WAV made by ffmpeg (sines at -6 dBFS left and
// -20 dBFS right, louder in the third second), cut into 100 ms buffers; every measured buffer's
// peak agrees with what astats reports for the same samples, and each picture shows that peak.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "media/filters/MeterImage.h"
#include "media/filters/tests/AudioLevelKit.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/VideoInfo.h"

namespace {

using lvtest::AudioLevelGraph;
using ryxds::FilterAudioLevel;

constexpr int kRate = 8000;
constexpr int kBufferFrames = 800;
constexpr REFERENCE_TIME kSecond = 10'000'000;

std::string Run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    pclose(pipe);
  }
  return output;
}

// astats' peak of each channel of samples [first, first + count) of the WAV, as a fraction.
std::vector<double> AstatsPeaks(const std::string& wav, int first, int count) {
  const std::string report =
      Run("ffmpeg -nostdin -hide_banner -i '" + wav + "' -af atrim=start_sample=" + std::to_string(first) +
          ":end_sample=" + std::to_string(first + count) +
          ",astats=measure_overall=none:measure_perchannel=Peak_level -f null - 2>&1");
  std::vector<double> peaks;
  const std::string key = "Peak level dB: ";
  for (size_t at = report.find(key); at != std::string::npos; at = report.find(key, at + 1))
    peaks.push_back(std::pow(10.0, std::stod(report.substr(at + key.size())) / 20.0));
  return peaks;
}

TEST_F(AudioLevelGraph, PeaksAgreeWithFfmpegAstats) {
  char dir[] = "/tmp/lv_meter_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string wav = std::string(dir) + "/tone.wav", raw = std::string(dir) + "/tone.raw";
  const std::string louder = "*if(between(t\\,2\\,3)\\,1.4\\,1)";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=0.5012*sin(2*PI*440*t)" + louder +
                         "|0.1*sin(2*PI*1000*t)" + louder + ":s=" + std::to_string(kRate) +
                         ":d=4\" -c:a pcm_s16le '" + wav + "' && ffmpeg -nostdin -v error -y -i '" + wav +
                         "' -f s16le '" + raw + "'")
                            .c_str()),
            0);
  std::ifstream in(raw, std::ios::binary);
  const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), size_t(4 * kRate * 4));

  Build(ryxcommon::DS::PcmMediaType(2, kRate, 16), lvtest::Buffers(bytes, kBufferFrames * 4, kSecond / 10), 2);
  RunFor(4);
  for (int second = 0; second < 4; ++second) {
    const int first = second * kRate;
    const std::vector<double> reference = AstatsPeaks(wav, first, kBufferFrames);
    ASSERT_EQ(reference.size(), 2u);
    for (int channel = 0; channel < 2; ++channel) {
      const float peak =
          FilterAudioLevel::PeakLevel16(bytes.data() + size_t(first) * 4 + size_t(channel) * 2, kBufferFrames, 4);
      EXPECT_NEAR(peak, reference[size_t(channel)], 1.0 / 32768) << "second " << second << " channel " << channel;
      // The picture of that buffer shows the same peak.
      const auto frames = recorders[size_t(channel)]->Frames();
      ASSERT_EQ(frames.size(), 4u);
      ryxcommon::DS::MediaType type;
      lvtest::Pin(renderers[size_t(channel)], u"Input")->ConnectionMediaType(&type);
      const ryxds::MeterSettings settings;
      std::vector<BYTE> expected(ryxcommon::DS::GetImageSize(&type)), row;
      ryxds::DrawMeter(settings, ryxds::MeterScale::From(settings).FillFraction(peak), type, expected.data(),
                       LONG(expected.size()), row);
      EXPECT_EQ(frames[size_t(second)].bytes, expected) << "second " << second << " channel " << channel;
    }
  }
  std::remove(wav.c_str());
  std::remove(raw.c_str());
  rmdir(dir);
}

}  // namespace
