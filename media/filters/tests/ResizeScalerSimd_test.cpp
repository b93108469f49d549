// The SIMD runs (SSE2, and AVX2 where the processor has it) against the plain run: the same bytes
// on random and extreme planes over many seeds, for odd widths, upscales, downscales, large ratios
// and sources cropped out of a wider plane.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "media/filters/CpuFeatures.h"
#include "media/filters/ResizeScaler.h"
#include "media/filters/ResizeScalerSimd.h"

namespace ryxds {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Case {
  int sw, sh, dw, dh;
  int cropX, cropY;  // where the source starts in a plane 7 samples wider and 3 rows taller
};

enum class Fill { Random, Black, White, Checker, Stripes };

// The source plane: `fill` over the whole wider plane, so the crop does not show at its edges.
Bytes SourcePlane(const Case& c, Fill fill, unsigned seed, int stride) {
  std::mt19937 rng(seed);
  Bytes plane(std::size_t(stride) * (c.sh + c.cropY + 3));
  for (std::size_t i = 0; i < plane.size(); ++i) {
    const int x = int(i % stride), y = int(i / stride);
    switch (fill) {
      case Fill::Random:
        plane[i] = std::uint8_t(rng());
        break;
      case Fill::Black:
        plane[i] = 0;
        break;
      case Fill::White:
        plane[i] = 255;
        break;
      case Fill::Checker:
        plane[i] = (x + y) % 2 ? 255 : 0;
        break;
      case Fill::Stripes:
        plane[i] = (x / 3 + y / 2 + int(seed)) % 2 ? 255 : 0;
        break;
    }
  }
  return plane;
}

struct Scaled {
  Bytes out;
  bool simd = false;
  int verticalTaps = 0;
};

enum class Kernels { Plain, Sse2, Best };

Scaled Scale(const Case& c, const Bytes& plane, int stride, Kernels kernels) {
  OverrideSimdSupport(kernels == Kernels::Plain ? SimdMode::Plain : SimdMode::Auto);
  ResizeScaler* scaler = nullptr;
  EXPECT_EQ(CreateResizeScaler(ResizeScaler::kKind, c.sw, c.sh, c.dw, c.dh, &scaler), kScalerOk);
  OverrideSimdSupport(SimdMode::Environment);
  if (!scaler) return {};
  Scaled run{{}, scaler->simd != nullptr, scaler->contexts[0].verticalTaps};
  if (kernels == Kernels::Sse2 && scaler->simd) scaler->simd->avx2 = false;
  const int destinationStride = c.dw + 5;
  run.out.assign(std::size_t(destinationStride) * c.dh, 0x5A);
  EXPECT_EQ(RunResizeScaler(scaler, plane.data() + std::size_t(c.cropY) * stride + c.cropX, run.out.data(), stride,
                            destinationStride),
            kScalerOk);
  DestroyResizeScaler(scaler);
  return run;
}

TEST(ResizeScalerSimd, GivesThePlainRunsBytes) {
  const Case cases[] = {
      {1280, 720, 640, 360, 0, 0}, {1920, 1080, 1280, 720, 1, 2}, {640, 360, 320, 180, 0, 0},
      {1280, 720, 320, 180, 3, 1}, {640, 480, 320, 240, 5, 0},    {321, 243, 177, 301, 1, 1},
      {320, 240, 640, 480, 0, 0},  {33, 17, 101, 55, 2, 1},       {1, 1, 3, 5, 0, 0},
      {7, 3, 2, 9, 1, 0},          {17, 33, 16, 15, 0, 2},        {1000, 100, 1000, 50, 0, 0},
      {100, 10, 1000, 50, 3, 0},   {33, 17, 1, 1, 0, 0},          {1920, 1080, 96, 54, 1, 1},
      {719, 405, 353, 201, 1, 0},  {160, 120, 159, 121, 0, 1},    {2, 2, 19, 31, 0, 0},
  };
  for (const Case& c : cases) {
    const int stride = c.sw + c.cropX + 7;
    const int seeds = c.sw * c.sh > 200000 ? 2 : 12;
    for (Fill fill : {Fill::Random, Fill::Black, Fill::White, Fill::Checker, Fill::Stripes})
      for (int seed = 0; seed < (fill == Fill::Random || fill == Fill::Stripes ? seeds : 1); ++seed) {
        const Bytes plane = SourcePlane(c, fill, unsigned(seed * 7919 + c.sw), stride);
        const Scaled plain = Scale(c, plane, stride, Kernels::Plain);
        ASSERT_FALSE(plain.simd);
        for (Kernels kernels : {Kernels::Sse2, Kernels::Best}) {
          const Scaled simd = Scale(c, plane, stride, kernels);
          // Beyond 64 vertical taps (past 32:1) the plain run serves both.
          EXPECT_EQ(simd.simd, simd.verticalTaps <= kMaxSimdTaps)
              << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
          ASSERT_EQ(simd.out, plain.out) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at (" << c.cropX
                                         << ", " << c.cropY << "), fill " << int(fill) << ", seed " << seed
                                         << (kernels == Kernels::Sse2 ? ", SSE2" : "");
        }
      }
  }
}

}  // namespace
}  // namespace ryxds
