// The resampling core on sines made by ffmpeg, against the ideal sine and beside ffmpeg's own
// resampler on the same input: the frequency stays, the error stays below a floor, and a tone
// above the output's Nyquist frequency is suppressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/filters/Resample.h"
#include "media/framework/testsupport/TestFolder.h"

namespace {

const double kPi = 3.14159265358979323846;

// The 16-bit samples of a mono WAV file.
std::vector<double> ReadWav(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<double> samples;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 4 + i])) << (8 * i);
    if (std::string(&bytes[at], 4) == "data") {
      for (size_t i = at + 8; i + 1 < bytes.size() && i + 1 < at + 8 + size; i += 2)
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

bool Ffmpeg(const std::string& arguments) {
  return std::system(("ffmpeg -nostdin -v error -y " + arguments + " > /dev/null 2>&1").c_str()) == 0;
}

std::vector<double> OurResampler(const std::vector<double>& input, int in, int out) {
  Resample engine;
  engine.SetIntegerRates(in, out);
  engine.SetOrder(29);
  std::vector<float> source(input.begin(), input.end());
  std::vector<float> output(static_cast<size_t>(engine.MaxOutput(static_cast<int>(source.size()))));
  output.resize(static_cast<size_t>(engine.ProcessInput(source.data(), output.data(), static_cast<int>(source.size()))));
  std::vector<double> result;
  // Written as the filter writes them: truncated to 16 bits.
  for (size_t i = static_cast<size_t>(engine.GetDelay()); i < output.size(); ++i)
    result.push_back(std::trunc(std::clamp<double>(output[i], -32768, 32767)));
  return result;
}

// Frequency of the largest bin of a Hann-windowed power-of-two DFT.
double PeakFrequency(const std::vector<double>& samples, double rate) {
  size_t size = 1;
  while (size * 2 <= samples.size()) size *= 2;
  std::vector<std::complex<double>> x(size);
  for (size_t i = 0; i < size; ++i) x[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * kPi * i / size));
  for (size_t i = 1, j = 0; i < size; ++i) {
    size_t bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t length = 2; length <= size; length <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2 * kPi / length);
    for (size_t start = 0; start < size; start += length) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < length / 2; ++k, w *= turn) {
        const std::complex<double> a = x[start + k], b = x[start + k + length / 2] * w;
        x[start + k] = a + b;
        x[start + k + length / 2] = a - b;
      }
    }
  }
  size_t peak = 1;
  for (size_t k = 1; k < size / 2; ++k)
    if (std::abs(x[k]) > std::abs(x[peak])) peak = k;
  return peak * rate / size;
}

// Signal to error in dB against the best-fitting sine of the given frequency (amplitude, phase
// and offset fitted, so the delay does not count), over all but the first and last 100 samples.
double SnrDb(const std::vector<double>& y, double frequency, double rate) {
  double m[3][4] = {};
  for (size_t n = 100; n + 100 < y.size(); ++n) {
    const double b[3] = {std::sin(2 * kPi * frequency * n / rate), std::cos(2 * kPi * frequency * n / rate), 1};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += b[r] * b[c];
      m[r][3] += b[r] * y[n];
    }
  }
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 3; ++r)
      if (r != p) {
        const double factor = m[r][p] / m[p][p];
        for (int c = 0; c < 4; ++c) m[r][c] -= factor * m[p][c];
      }
  const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
  double signal = 0, error = 0;
  for (size_t n = 100; n + 100 < y.size(); ++n) {
    const double ideal = a * std::sin(2 * kPi * frequency * n / rate) + b * std::cos(2 * kPi * frequency * n / rate);
    signal += ideal * ideal;
    error += (y[n] - ideal - c) * (y[n] - ideal - c);
  }
  return 10 * std::log10(signal / error);
}

double RmsDb(const std::vector<double>& y) {
  double sum = 0;
  for (size_t n = 100; n + 100 < y.size(); ++n) sum += y[n] * y[n];
  return 10 * std::log10(sum / static_cast<double>(y.size() - 200));
}

class ResampleQuality : public ::testing::Test {
 public:
  // A two-second mono sine from ffmpeg at `rate`, and ffmpeg's own resampling of it to `out`.
  void Make(double frequency, int rate, int out) {
    const std::string tone = (folder.Path() / "tone.wav").string(), peer = (folder.Path() / "peer.wav").string();
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=" +
                       std::to_string(rate) + ":duration=2 -c:a pcm_s16le " + tone));
    ASSERT_TRUE(Ffmpeg("-i " + tone + " -af aresample=" + std::to_string(out) + " -c:a pcm_s16le " + peer));
    input = ReadWav(tone);
    theirs = ReadWav(peer);
    ASSERT_EQ(input.size(), static_cast<size_t>(2 * rate));
    ours = OurResampler(input, rate, out);
  }

  lvtest::TestFolder folder;
  std::vector<double> input, ours, theirs;
};

struct ToneCase {
  int rate;
  int out;
  double frequency;
  double snrFloor;
};

TEST_F(ResampleQuality, SinesKeepTheirFrequencyAndShape) {
  const ToneCase cases[] = {{48000, 44100, 1000, 70}, {32000, 44100, 1000, 70}, {48000, 44100, 9000, 70},
                            {44100, 44101, 1000, 70}};
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " to " + std::to_string(c.out) + " at " + std::to_string(c.frequency));
    Make(c.frequency, c.rate, c.out);
    ASSERT_GT(ours.size(), static_cast<size_t>(c.out));
    const double resolution = 2.0 * c.out / 65536;
    EXPECT_NEAR(PeakFrequency(ours, c.out), c.frequency, resolution);
    const double snr = SnrDb(ours, c.frequency, c.out), peerSnr = SnrDb(theirs, c.frequency, c.out);
    EXPECT_GT(snr, c.snrFloor);
    std::printf("%d -> %d Hz, %.0f Hz tone: SNR ours %.1f dB, ffmpeg aresample %.1f dB; peak ours %.1f, ffmpeg %.1f Hz\n",
                c.rate, c.out, c.frequency, snr, peerSnr, PeakFrequency(ours, c.out), PeakFrequency(theirs, c.out));
  }
}

// Tones above 22.05 kHz come out only as aliasing, below the input by at least the floor. With 29
// taps the cutoff sits a little above the output's Nyquist frequency and the band edge is wide.
TEST_F(ResampleQuality, TonesAboveTheOutputNyquistAreSuppressed) {
  const std::pair<double, double> cases[] = {{23000, 8}, {23500, 10}};
  for (const auto& [frequency, floorDb] : cases) {
    Make(frequency, 48000, 44100);
    const double ourAttenuation = RmsDb(input) - RmsDb(ours), peerAttenuation = RmsDb(input) - RmsDb(theirs);
    EXPECT_GT(ourAttenuation, floorDb) << frequency;
    std::printf("48000 -> 44100 Hz, %.0f Hz tone: attenuation ours %.1f dB, ffmpeg aresample %.1f dB\n", frequency,
                ourAttenuation, peerAttenuation);
  }
}

}  // namespace
