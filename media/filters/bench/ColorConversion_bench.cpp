// Every conversion at 640x480 and 1280x720: our plain and SIMD members and libswscale doing the
// same conversion, in one run, so their times compare directly.
#include <benchmark/benchmark.h>

#include <string>

#include "media/filters/tests/ColorTestPictures.h"
#include "media/filters/tests/SwsReference.h"

namespace ryxds::testing {
namespace {

constexpr int kSizes[][2] = {{640, 480}, {1280, 720}};

void OutputOurs(benchmark::State& state, OutputConversion c, OutputConverter member, int w, int h) {
  Planar420 source(w, h);
  source.FillSmooth();
  // Zero bytes per pixel marks planar output, whose stride is the luma width; with 4 bytes per
  // pixel a width of 640 gives 2560.
  const int stride = c.bytesPerPixel == 0 ? w : w * c.bytesPerPixel;
  // Twice stride times height leaves room for the chroma: planar 640x480 gets 614400 bytes, and
  // its picture takes 460800.
  std::vector<std::uint8_t> out(stride * h * 2);
  ConversionFrame f = source.TopDown();
  f.outputChromaStart = out.data() + w * h;
  // Halves are rounded up; planar 640x480 gives 320 * 240 = 76800 bytes for one chroma plane.
  f.outputChromaPlaneSize = ((stride + 1) / 2) * ((h + 1) / 2);
  for (auto _ : state) {
    member(out.data(), stride, &f);
    benchmark::DoNotOptimize(out.data());
  }
  // Items are pixels, so the rates of the two picture sizes can be compared.
  state.SetItemsProcessed(state.iterations() * w * h);
}

void OutputSwscale(benchmark::State& state, OutputConversion c, int w, int h) {
  Planar420 source(w, h);
  source.FillSmooth();
  const int cw = source.ChromaWidth();
  const bool planar = c.bytesPerPixel == 0;
  const int stride = planar ? w : w * c.bytesPerPixel;
  std::vector<std::uint8_t> out(stride * h * 2);
  const std::uint8_t* in[4] = {source.y.data(), source.u.data(), source.v.data(), nullptr};
  const int inStride[4] = {w, cw, cw, 0};
  // The third plane follows the second: with a chroma width of 320 at 640x480 they start at 307200
  // and 384000.
  std::uint8_t* dst[4] = {out.data(), out.data() + w * h, out.data() + w * h + cw * (h / 2), nullptr};
  // Packed output uses the first plane alone, so the other strides are zero.
  const int dstStride[4] = {stride, planar ? cw : 0, planar ? cw : 0, 0};
  // Built ahead of the loop to keep the converter's setup out of the measured time.
  SwsConverter sws(w, h, AV_PIX_FMT_YUV420P, c.swsFormat);
  for (auto _ : state) {
    sws.Run(in, inStride, dst, dstStride);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

void InputOurs(benchmark::State& state, InputConversion c, InputKernel member, int w, int h) {
  // Rounds the row up to whole 32-bit words, as bitmaps need: 640 pixels of 3 bytes are 15360
  // bits, which gives 480 words or 1920 bytes. A single such pixel would still take 4 bytes.
  const int stride = (c.bytesPerPixel * 8 * w + 31) / 32 * 4;
  const std::vector<std::uint8_t> source = SmoothPacked(c, w, h, stride);
  std::vector<std::uint8_t> out(w * h * 3 / 2);
  for (auto _ : state) {
    // One buffer holds all three planes. At 640x480 the chroma planes start at 307200 and 384000,
    // and the buffer ends at 460800.
    member(source.data(), w, h, out.data(), out.data() + w * h, out.data() + w * h * 5 / 4, stride, w);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

void InputSwscale(benchmark::State& state, InputConversion c, int w, int h) {
  // The same stride and source picture as in InputOurs, so both sides read equal data.
  const int stride = (c.bytesPerPixel * 8 * w + 31) / 32 * 4;
  const std::vector<std::uint8_t> source = SmoothPacked(c, w, h, stride);
  std::vector<std::uint8_t> out(w * h * 3 / 2);
  const std::uint8_t* in[4] = {source.data(), nullptr, nullptr, nullptr};
  const int inStride[4] = {stride, 0, 0, 0};
  std::uint8_t* dst[4] = {out.data(), out.data() + w * h, out.data() + w * h * 5 / 4, nullptr};
  const int dstStride[4] = {w, w / 2, w / 2, 0};
  SwsConverter sws(w, h, c.swsFormat, AV_PIX_FMT_YUV420P);
  for (auto _ : state) {
    sws.Run(in, inStride, dst, dstStride);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

// Names: <direction>/<format>/<size>/<plain|simd|swscale>.
const bool g_registered = [] {
  // Runs during static initialization, so the entries are registered before main starts the
  // benchmarks.
  for (const auto& size : kSizes) {
    const int w = size[0], h = size[1];
    const std::string dims = std::to_string(w) + "x" + std::to_string(h);
    for (const OutputConversion& c : OutputConversions()) {
      const std::string base = std::string("PlanarTo/") + c.name + "/" + dims;
      benchmark::RegisterBenchmark((base + "/plain").c_str(), OutputOurs, c, c.plain, w, h);
      // Where both members are the same function, a second entry would only time the plain one
      // again.
      if (c.simd != c.plain) benchmark::RegisterBenchmark((base + "/simd").c_str(), OutputOurs, c, c.simd, w, h);
      benchmark::RegisterBenchmark((base + "/swscale").c_str(), OutputSwscale, c, w, h);
    }
    for (const InputConversion& c : InputConversions()) {
      const std::string base = std::string("ToPlanar/") + c.name + "/" + dims;
      benchmark::RegisterBenchmark((base + "/plain").c_str(), InputOurs, c, c.plain, w, h);
      if (c.simd != c.plain) benchmark::RegisterBenchmark((base + "/simd").c_str(), InputOurs, c, c.simd, w, h);
      benchmark::RegisterBenchmark((base + "/swscale").c_str(), InputSwscale, c, w, h);
    }
  }
  return true;
}();

}  // namespace
}  // namespace ryxds::testing
