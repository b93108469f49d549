// Rate and quality of the VP6 encoder through Vp6DriverProc against ffmpeg's `flv` encoder
// (FLV1) on the same clip at four bit rates: the bit rate from the packets, the PSNR from
// ffmpeg's psnr filter, and the BD-rate of VP6 against FLV1 (negative: VP6 needs fewer bits for
// the same quality).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverClip.h"

namespace vp6 {
namespace {

constexpr int kWidth = 352, kHeight = 288, kFrames = 90;
constexpr std::array<int, 4> kKilobits = {150, 300, 600, 1200};

struct Point {
  double kilobits = 0;
  double psnr = 0;
};

// Runs a command and gives its standard output and error.
std::string Output(const std::string& command) {
  std::string text;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  ::pclose(pipe);
  return text;
}

// The clip's rate from its packet sizes and its average PSNR against the raw source.
Point Measure(const std::string& flv, const std::string& source) {
  Point point;
  const std::string sizes = Output("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 '" + flv + "'");
  double bytes = 0;
  for (std::size_t at = 0; at < sizes.size();) {
    bytes += std::atof(sizes.c_str() + at);
    const std::size_t end = sizes.find('\n', at);
    at = end == std::string::npos ? sizes.size() : end + 1;
  }
  point.kilobits = bytes * 8 * 30 / kFrames / 1000;
  const std::string psnr = Output("ffmpeg -nostdin -v info -i '" + flv + "' -f rawvideo -pix_fmt yuv420p -s " +
                                  std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -i '" + source +
                                  "' -lavfi '[0:v]setpts=N/(30*TB)[a];[1:v]setpts=N/(30*TB)[b];[a][b]psnr' -f null - 2>&1 | grep -o 'average:[0-9.]*'");
  if (psnr.size() > 8) point.psnr = std::atof(psnr.c_str() + 8);
  return point;
}

// Integral over [low, high] of the cubic through four (psnr, log rate) points.
double CubicIntegral(const std::array<Point, 4>& points, double low, double high) {
  // Lagrange form: each basis polynomial expanded to coefficients, then integrated.
  double coefficients[4] = {};
  for (int i = 0; i < 4; ++i) {
    double basis[4] = {1, 0, 0, 0};
    double denominator = 1;
    for (int j = 0; j < 4; ++j) {
      if (j == i) continue;
      for (int k = 3; k > 0; --k) basis[k] = basis[k - 1] - points[j].psnr * basis[k];
      basis[0] = -points[j].psnr * basis[0];
      denominator *= points[i].psnr - points[j].psnr;
    }
    for (int k = 0; k < 4; ++k) coefficients[k] += std::log(points[i].kilobits) * basis[k] / denominator;
  }
  double integral = 0;
  for (int k = 0; k < 4; ++k) integral += coefficients[k] * (std::pow(high, k + 1) - std::pow(low, k + 1)) / (k + 1);
  return integral;
}

// Percent of bits VP6 spends against FLV1 at equal PSNR over the range both cover.
double BdRate(const std::array<Point, 4>& vp6, const std::array<Point, 4>& flv1) {
  auto range = [](const std::array<Point, 4>& p, bool highest) {
    double value = p[0].psnr;
    for (const Point& q : p) value = highest ? std::max(value, q.psnr) : std::min(value, q.psnr);
    return value;
  };
  const double low = std::max(range(vp6, false), range(flv1, false));
  const double high = std::min(range(vp6, true), range(flv1, true));
  if (high <= low) return NAN;
  const double difference = (CubicIntegral(vp6, low, high) - CubicIntegral(flv1, low, high)) / (high - low);
  return (std::exp(difference) - 1) * 100;
}

Point CodeVp6(const std::vector<test::Picture>& pictures, int kilobits, const std::string& flv,
              const std::string& source) {
  test::ClipOptions options;
  options.reconstructions = false;
  const test::CodedClip clip = test::CodeClip(test::ClipRecord(kWidth, kHeight, kilobits), pictures, options);
  if (!clip.ok) return {};
  test::WriteFlv(flv, clip.frames);
  return Measure(flv, source);
}

Point CodeFlv1(int kilobits, const std::string& flv, const std::string& source) {
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  Output("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s " + size + " -r 30 -i '" + source +
         "' -c:v flv -b:v " + std::to_string(kilobits) + "k -g 30 '" + flv + "'");
  return Measure(flv, source);
}

void RateQualityAgainstFlv1(benchmark::State& state) {
  test::InitializeCodec();
  const std::vector<test::Picture> pictures = test::LavfiPictures("testsrc2", kWidth, kHeight, kFrames);
  if (pictures.size() != static_cast<std::size_t>(kFrames)) {
    state.SkipWithError("ffmpeg gave no clip");
    return;
  }
  const std::string base = "/tmp/vp6rq_" + std::to_string(::getpid());
  const std::string source = base + ".yuv";
  {
    std::ofstream out(source, std::ios::binary);
    for (const test::Picture& p : pictures)
      for (const auto* plane : {&p.y, &p.u, &p.v})
        out.write(reinterpret_cast<const char*>(plane->data()), static_cast<std::streamsize>(plane->size()));
  }
  std::array<Point, 4> vp6, flv1;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kKilobits.size(); ++i) {
      vp6[i] = CodeVp6(pictures, kKilobits[i], base + "_vp6.flv", source);
      flv1[i] = CodeFlv1(kKilobits[i], base + "_flv1.flv", source);
    }
  }
  for (std::size_t i = 0; i < kKilobits.size(); ++i) {
    const std::string at = std::to_string(kKilobits[i]);
    state.counters["vp6 kbit/s @" + at] = vp6[i].kilobits;
    state.counters["vp6 PSNR @" + at] = vp6[i].psnr;
    state.counters["flv1 kbit/s @" + at] = flv1[i].kilobits;
    state.counters["flv1 PSNR @" + at] = flv1[i].psnr;
  }
  state.counters["BD-rate % vp6 vs flv1"] = BdRate(vp6, flv1);
  for (const std::string& path : {source, base + "_vp6.flv", base + "_flv1.flv"}) std::remove(path.c_str());
}

BENCHMARK(RateQualityAgainstFlv1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace vp6
