/*
 * Runs the kernels that turn packed RGB and YUV pictures into planar 4:2:0. Conversion holds a
 * source picture and runs a kernel into fresh planes. The plain kernels are checked against worked
 * values, and the SIMD kernels then have to match them byte for byte over many sizes, fills and
 * row directions. The last tests check which set SelectConversionKernels installs; that choice is
 * process-wide, so their fixture selects again afterwards.
 */
#include "media/filters/ConversionKernels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ColorTestPictures.h"
#include "media/filters/CpuFeatures.h"

namespace ryxds {
namespace {

using testing::Fill;

struct Kernel {
  const char* name;
  InputKernel routine;
  int bytesPerPixel;
};

// The order matters: index k means the same format here and in kSimd, and the tests pick RGB as 0
// and 1 and packed YUV as 2 to 4.
const Kernel kPlain[] = {{"Rgb32_C", Rgb32ToPlanar_C, 4}, {"Rgb24_C", Rgb24ToPlanar_C, 3}, {"Uyvy_C", UyvyToPlanar_C, 2},
                         {"Yuy2_C", Yuy2ToPlanar_C, 2},   {"Yvyu_C", YvyuToPlanar_C, 2}};
#ifdef LV_COLOR_SIMD
const Kernel kSimd[] = {{"Rgb32_MMX", Rgb32ToPlanar_MMX, 4}, {"Rgb24_MMX", Rgb24ToPlanar_MMX, 3},
                        {"Uyvy_MMX", UyvyToPlanar_MMX, 2},   {"Yuy2_MMX", Yuy2ToPlanar_MMX, 2},
                        {"Yvyu_MMX", YvyuToPlanar_MMX, 2}};
#endif

// A source picture of rows padded to 4 bytes, and the planar result with the chroma rows
// lumaStride >> 1 apart, written downward or (bottomUp) from the last rows upward.
struct Conversion {
  // Rounds the row up to whole 32-bit words: 3 pixels of 3 bytes are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  Conversion(int w, int h, int bytesPerPixel)
      : width(w), height(h), sourceStride((bytesPerPixel * 8 * w + 31) / 32 * 4), source(sourceStride * h) {}

  struct Planes {
    std::vector<std::uint8_t> y, u, v;
    bool operator==(const Planes&) const = default;
  };

  // Converts the source into new planes prefilled with 0xA5, so bytes the kernel leaves alone can
  // be recognised. A bottom-up picture is passed as a pointer to its last row with a negative
  // stride.
  Planes Run(InputKernel kernel, bool bottomUp = false, bool sourceBottomUp = false) const {
    const int lumaStride = bottomUp ? -width : width;
    // The shift rounds down, so odd widths differ by direction: 3 >> 1 is 1, but -3 >> 1 is -2.
    // The chroma planes are therefore sized from this stride and not from width / 2.
    const int chromaStride = lumaStride >> 1;
    const int chromaRows = height / 2;
    Planes p{std::vector<std::uint8_t>(width * height, 0xA5),
             std::vector<std::uint8_t>(std::abs(chromaStride) * chromaRows + 1, 0xA5),
             std::vector<std::uint8_t>(std::abs(chromaStride) * chromaRows + 1, 0xA5)};
    std::uint8_t* y = p.y.data() + (bottomUp ? width * (height - 1) : 0);
    // chromaStride is negative here, so negating it moves forward to the last chroma row. Without
    // chroma rows the pointer stays at the start of the plane.
    std::uint8_t* u = p.u.data() + (bottomUp && chromaRows > 0 ? -chromaStride * (chromaRows - 1) : 0);
    std::uint8_t* v = p.v.data() + (bottomUp && chromaRows > 0 ? -chromaStride * (chromaRows - 1) : 0);
    const std::uint8_t* s = source.data() + (sourceBottomUp ? sourceStride * (height - 1) : 0);
    kernel(s, width, height, y, u, v, sourceBottomUp ? -sourceStride : sourceStride, lumaStride);
    return p;
  }

  int width, height, sourceStride;
  std::vector<std::uint8_t> source;
};

class RgbInputValues : public ::testing::TestWithParam<Kernel> {};

TEST_P(RgbInputValues, GreyBlackAndWhite) {
  struct Case {
    int rgb, y, u, v;
  };
  // With equal channels the luma weights add up to 28147: for 128, (28147 x 128 + 540672) >> 15 =
  // 126. Grey has no colour, so both chroma values stay at 128.
  const Case cases[] = {{128, 126, 128, 128}, {0, 16, 128, 128}, {255, 235, 128, 128}};
  for (const Case& c : cases) {
    Conversion conv(8, 2, GetParam().bytesPerPixel);
    std::fill(conv.source.begin(), conv.source.end(), c.rgb);
    const auto planes = conv.Run(GetParam().routine);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(planes.y[i], c.y) << c.rgb;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(planes.u[i], c.u) << c.rgb;
      EXPECT_EQ(planes.v[i], c.v) << c.rgb;
    }
  }
}

TEST_P(RgbInputValues, PrimaryColoursAndTheirBlockAverage) {
  Conversion conv(2, 2, GetParam().bytesPerPixel);
  const int bpp = GetParam().bytesPerPixel;
  // Bytes are in memory order, blue first. The four pixels fill the 2x2 block row by row, and with
  // 4 bytes per pixel the last byte stays 0.
  const std::uint8_t bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
  for (int k = 0; k < 4; ++k) {
    std::uint8_t* p = conv.source.data() + conv.sourceStride * (k / 2) + bpp * (k % 2);
    std::copy(bgr[k], bgr[k] + 3, p);
  }
  const auto planes = conv.Run(GetParam().routine);
  // (8421 R + 16515 G + 3211 B + 540672) >> 15 for red, green, blue, white.
  EXPECT_EQ(planes.y, (std::vector<std::uint8_t>{82, 145, 41, 235}));
  // The block average is (128, 128, 128) rounded from 127.5: (510 + 2) >> 2 = 128.
  EXPECT_EQ(planes.u[0], 128);
  EXPECT_EQ(planes.v[0], 128);
}

INSTANTIATE_TEST_SUITE_P(Plain, RgbInputValues, ::testing::Values(kPlain[0], kPlain[1]),
                         [](const auto& info) { return std::string(info.param.name); });
#ifdef LV_COLOR_SIMD
INSTANTIATE_TEST_SUITE_P(Simd, RgbInputValues, ::testing::Values(kSimd[0], kSimd[1]),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

class PackedInputValues : public ::testing::TestWithParam<int> {};

// Luma is copied; each chroma sample is the truncated mean of the two rows' samples.
TEST_P(PackedInputValues, CopiesLumaAndAveragesChromaTruncating) {
  const int k = GetParam();
  const colorrows::PackedLayout layouts[] = {colorrows::kUyvyLayout, colorrows::kYuy2Layout, colorrows::kYvyuLayout};
  // The parameter indexes kPlain, where the packed formats start at 2, hence the offset into
  // layouts.
  const colorrows::PackedLayout& l = layouts[k - 2];
  Conversion conv(2, 2, 2);
  for (int r = 0; r < 2; ++r) {
    std::uint8_t* p = conv.source.data() + conv.sourceStride * r;
    p[l.y0] = static_cast<std::uint8_t>(10 + r);
    p[l.y1] = static_cast<std::uint8_t>(20 + r);
    p[l.u] = static_cast<std::uint8_t>(r ? 2 : 1);      // mean 1.5 -> 1
    p[l.v] = static_cast<std::uint8_t>(r ? 255 : 254);  // mean 254.5 -> 254
  }
  std::vector<Kernel> kernels = {kPlain[k]};
#ifdef LV_COLOR_SIMD
  kernels.push_back(kSimd[k]);
#endif
  for (const Kernel& kernel : kernels) {
    const auto planes = conv.Run(kernel.routine);
    EXPECT_EQ(planes.y, (std::vector<std::uint8_t>{10, 20, 11, 21})) << kernel.name;
    EXPECT_EQ(planes.u[0], 1) << kernel.name;
    EXPECT_EQ(planes.v[0], 254) << kernel.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PackedInputValues, ::testing::Values(2, 3, 4),
                         [](const auto& info) { return std::string(kPlain[info.param].name); });

TEST(InputKernels, YvyuEqualsYuy2WithTheChromaOutputsExchanged) {
  std::mt19937 rng(11);
  Conversion conv(36, 6, 2);
  testing::FillBytes(conv.source, Fill::Random, rng);
  auto yvyu = conv.Run(YvyuToPlanar_C);
  auto yuy2 = conv.Run(Yuy2ToPlanar_C);
  // The two layouts differ only in where U and V sit, so exchanging one result's chroma planes
  // must make them equal.
  std::swap(yuy2.u, yuy2.v);
  EXPECT_EQ(yvyu, yuy2);
}

TEST(InputKernels, OddLastRowAndColumnGetOnlyWhatTheirPairsGive) {
  Conversion conv(3, 3, 4);
  std::fill(conv.source.begin(), conv.source.end(), 0);
  const auto planes = conv.Run(Rgb32ToPlanar_C);
  // The first two rows form a pair and get black luma, 16, in all three columns. The third row has
  // no partner and keeps the filler. Chroma gets one sample from the complete 2x2 block, followed
  // by the untouched extra byte.
  EXPECT_EQ(std::vector<std::uint8_t>(planes.y.begin(), planes.y.begin() + 6), std::vector<std::uint8_t>(6, 16));
  EXPECT_EQ(std::vector<std::uint8_t>(planes.y.begin() + 6, planes.y.end()), std::vector<std::uint8_t>(3, 0xA5));
  EXPECT_EQ(planes.u, (std::vector<std::uint8_t>{128, 0xA5}));
}

#ifdef LV_COLOR_SIMD

TEST(SimdInputKernels, EqualThePlainMembersOnRandomAndExtremeInput) {
  for (const auto& size : testing::kOddAndEvenSizes) {
    for (int seed = 0; seed < 24; ++seed) {
      // Seeds 0 to 15 are random, 16 to 19 extremes, 20 and 21 all zero, 22 and 23 all 255.
      const Fill fill = seed < 16 ? Fill::Random : seed < 20 ? Fill::Extremes : seed < 22 ? Fill::Zero : Fill::Full;
      std::mt19937 rng(seed);
      for (int k = 0; k < 5; ++k) {
        Conversion conv(size[0], size[1], kPlain[k].bytesPerPixel);
        testing::FillBytes(conv.source, fill, rng);
        for (const bool bottomUp : {false, true}) {
          // Odd seeds read the source from its last row, so each fill is tried in both source
          // directions.
          const bool sourceBottomUp = seed & 1;
          // Whole planes are compared, filler included, so both kernels must also agree on which
          // bytes they leave unwritten.
          ASSERT_EQ(conv.Run(kSimd[k].routine, bottomUp, sourceBottomUp), conv.Run(kPlain[k].routine, bottomUp, sourceBottomUp))
              << kSimd[k].name << " " << size[0] << "x" << size[1] << " seed " << seed << " bottomUp " << bottomUp;
        }
      }
    }
  }
}

#endif  // LV_COLOR_SIMD

class KernelSelection : public ::testing::Test {
 protected:
  // Clearing the override does not change kernels already installed, so the selection has to run
  // again, and after the reset.
  void TearDown() override {
    OverrideSimdSupport(SimdMode::Environment);
    SelectConversionKernels();
  }
};

TEST_F(KernelSelection, ForcedPlainFillsThePlainMembers) {
  // The override must come before the selection, which is what reads it.
  OverrideSimdSupport(SimdMode::Plain);
  EXPECT_EQ(SelectConversionKernels(), 0);
  EXPECT_EQ(ConversionKernels::Rgb32(), Rgb32ToPlanar_C);
  EXPECT_EQ(ConversionKernels::Rgb24(), Rgb24ToPlanar_C);
  EXPECT_EQ(ConversionKernels::Uyvy(), UyvyToPlanar_C);
  EXPECT_EQ(ConversionKernels::Yuy2(), Yuy2ToPlanar_C);
  EXPECT_EQ(ConversionKernels::Yvyu(), YvyuToPlanar_C);
}

TEST_F(KernelSelection, SimdProcessorFillsTheSimdMembers) {
  OverrideSimdSupport(SimdMode::Auto);
  EXPECT_EQ(SelectConversionKernels(), 0);
#ifdef LV_COLOR_SIMD
  EXPECT_EQ(ConversionKernels::Rgb32(), Rgb32ToPlanar_MMX);
  EXPECT_EQ(ConversionKernels::Rgb24(), Rgb24ToPlanar_MMX);
  EXPECT_EQ(ConversionKernels::Uyvy(), UyvyToPlanar_MMX);
  EXPECT_EQ(ConversionKernels::Yuy2(), Yuy2ToPlanar_MMX);
  EXPECT_EQ(ConversionKernels::Yvyu(), YvyuToPlanar_MMX);
#else
  // Without the SIMD build option, Auto still ends up with the plain kernels.
  EXPECT_EQ(ConversionKernels::Rgb32(), Rgb32ToPlanar_C);
#endif
}

}  // namespace
}  // namespace ryxds
