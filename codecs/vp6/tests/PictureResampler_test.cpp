/*
 * Checks the shrinking of a picture: the coded size and key budget that follow from a ratio, the
 * filter outputs, the edge fill and the layout of the coded buffer. The tests that scale pixels
 * run once with the mmx, sse and sse2 flags clear and once with them set, against the same
 * expected values, so both selections must agree byte for byte. They reach ScalePlane through
 * Scale, except the whole-picture test, which calls DownscalePicture. The size, budget and edge
 * tests use no fixture and select no routines.
 */
#include "codecs/vp6/PictureResampler.h"

#include <gtest/gtest.h>

#include <vector>

#include "codecs/vp6/RoutineDispatch.h"
#include "media/filters/CpuFeatures.h"

namespace vp6 {
namespace {

class PictureResamplerTest : public ::testing::TestWithParam<bool> {
 protected:
  // ScalePlane takes no routine argument, so the choice has to be made here, before the test body
  // runs.
  void SetUp() override {
    ryxds::CpuFeatureFlags features;
    features.mmx = features.sse = features.sse2 = GetParam();
    SelectScalingRoutines(features);
  }
};

TEST(PictureResampler, CodedSizesByLevelAndOverride) {
  struct Case {
    ScalingRatios ratios;
    int width, height, codedWidth, codedHeight;
  };
  // Coded sizes are rounded up to a multiple of 16: 3/4 and 2/3 of 100 are 75 and about 67, and
  // both become 80. Level 9 gives the same half size as level 5. A zero numerator in one direction
  // drops the whole override, so the height stays 480 despite its valid 4/5.
  const Case cases[] = {
      {RatiosForLevel(0), 640, 480, 640, 480}, {RatiosForLevel(1), 640, 480, 512, 480},
      {RatiosForLevel(2), 640, 480, 512, 384}, {RatiosForLevel(3), 640, 480, 384, 384},
      {RatiosForLevel(4), 640, 480, 384, 288}, {RatiosForLevel(5), 352, 288, 176, 144},
      {RatiosForLevel(9), 352, 288, 176, 144}, {OverrideRatios(4, 5, 4, 5), 640, 480, 512, 384},
      {OverrideRatios(3, 4, 2, 3), 100, 100, 80, 80}, {OverrideRatios(0, 5, 4, 5), 640, 480, 640, 480},
  };
  for (const Case& c : cases) {
    const CodedSize size = CodedSizeFor(c.width, c.height, c.ratios);
    EXPECT_EQ(size.width, c.codedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.codedHeight) << c.width << "x" << c.height;
  }
}

TEST(PictureResampler, BandModeNineOnlyForExactlyHalfHeight) {
  EXPECT_EQ(BandMode(480, 240), 9);
  EXPECT_EQ(BandMode(288, 144), 9);
  // Half of 300 is 150, but rounding to 16 makes the coded height 160, which is no longer exactly
  // half.
  EXPECT_EQ(BandMode(300, 160), 11);
  EXPECT_EQ(BandMode(480, 384), 11);
}

TEST(PictureResampler, KeyBudgetFollowsTheCodedSize) {
  EXPECT_DOUBLE_EQ(ScaledKeyBudget({384, 384}, 640, 480, 224000, 1e6), (384 + 384) * 224000.0 / 1120);
  // At full size the formula would give 224000, but the result is held to half of the last
  // argument, 150000. The case above gives 153600, below half of 1e6, and is not limited.
  EXPECT_DOUBLE_EQ(ScaledKeyBudget({640, 480}, 640, 480, 224000, 300000), 150000);
}

std::vector<std::uint8_t> Scale(const std::vector<std::uint8_t>& plane, int width, int height, int outWidth,
                                int outHeight, int bandMode, const ScalingRatios& ratios) {
  // The 64 spare bytes keep writes that run past the last row inside the vector; the resize below
  // drops them before the comparison.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight + 64, 0);
  ScalePlane({plane.data(), width, width, height}, {out.data(), outWidth, outWidth, outHeight}, bandMode, ratios);
  out.resize(static_cast<std::size_t>(outWidth) * outHeight);
  return out;
}

TEST_P(PictureResamplerTest, FlatPlanesStayFlatAtEveryRatio) {
  const ScalingRatios ratios[] = {RatiosForLevel(0), RatiosForLevel(1), RatiosForLevel(2), RatiosForLevel(3),
                                  RatiosForLevel(4), RatiosForLevel(5), OverrideRatios(7, 10, 9, 10)};
  for (const ScalingRatios& r : ratios) {
    // Neither 53 nor 37 is a multiple of 2 or 5, so each reducing ratio ends in a partial group of
    // samples. Weights that don't add up to their divisor, or an output left at 0, would show
    // against 77.
    const int width = 53, height = 37;
    const int outWidth = ScaledLength(width, r.horizontalNumerator, r.horizontalDenominator);
    const int outHeight = ScaledLength(height, r.verticalNumerator, r.verticalDenominator);
    for (int bandMode : {9, 11})
      EXPECT_EQ(Scale(std::vector<std::uint8_t>(width * height, 77), width, height, outWidth, outHeight, bandMode, r),
                std::vector<std::uint8_t>(outWidth * outHeight, 77))
          << r.horizontalNumerator << "/" << r.horizontalDenominator << " " << r.verticalNumerator << "/"
          << r.verticalDenominator;
  }
}

TEST_P(PictureResamplerTest, KernelOutputsOfARowAndAColumn) {
  const std::vector<std::uint8_t> row = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  // 4/5: o0 = s0, (3 s1 + s2 + 2) >> 2, (s2 + s3 + 1) >> 1, (s3 + 3 s4 + 2) >> 2.
  EXPECT_EQ(Scale(row, 10, 1, 8, 1, 11, {4, 5, 1, 1}), (std::vector<std::uint8_t>{10, 23, 35, 48, 60, 73, 85, 98}));
  // 3/5: o0 = s0, (85 s1 + 171 s2 + 128) >> 8, (171 s3 + 85 s4 + 128) >> 8.
  EXPECT_EQ(Scale(row, 10, 1, 6, 1, 11, {3, 5, 1, 1}), (std::vector<std::uint8_t>{10, 27, 43, 60, 77, 93}));
  // The same ratios down a column give the same values.
  EXPECT_EQ(Scale(row, 1, 10, 1, 8, 11, {1, 1, 4, 5}), (std::vector<std::uint8_t>{10, 23, 35, 48, 60, 73, 85, 98}));
  EXPECT_EQ(Scale(row, 1, 10, 1, 6, 11, {1, 1, 3, 5}), (std::vector<std::uint8_t>{10, 27, 43, 60, 77, 93}));
  // 1/2 across picks every other sample; down, band mode 9 filters 3-10-3 (the row above the
  // picture is its first row) and band mode 11 picks rows.
  EXPECT_EQ(Scale(row, 10, 1, 5, 1, 11, {1, 2, 1, 1}), (std::vector<std::uint8_t>{10, 30, 50, 70, 90}));
  // Output row i is centred on source row 2i. The first has 10 above it (repeated), 10 at its
  // centre and 20 below: 3 * 10 + 3 * 20 is the 3 * 30 written here, and 198 / 16 gives 12. On an
  // even ramp the later rows equal plain picking, so only this value tells the two band modes
  // apart.
  EXPECT_EQ(Scale(row, 1, 10, 1, 5, 9, {1, 1, 1, 2}), (std::vector<std::uint8_t>{(3 * 30 + 10 * 10 + 8) / 16, 30, 50, 70, 90}));
  EXPECT_EQ(Scale(row, 1, 10, 1, 5, 11, {1, 1, 1, 2}), (std::vector<std::uint8_t>{10, 30, 50, 70, 90}));
  // The kernel goes by 10 x numerator / denominator, so 2/3 takes the 3/5 kernel.
  EXPECT_EQ(Scale(row, 10, 1, 6, 1, 11, {2, 3, 1, 1}), Scale(row, 10, 1, 6, 1, 11, {3, 5, 1, 1}));
  // Other ratios interpolate linearly: 7/10 takes positions 0, 10/7, 20/7 ... in sevenths.
  EXPECT_EQ(Scale(row, 10, 1, 7, 1, 11, {7, 10, 1, 1}), (std::vector<std::uint8_t>{10, 24, 39, 53, 67, 81, 96}));
  // Position 20/7 lies 6/7 of the way from 30 to 40, which is 38.57 and rounds to 39.
  EXPECT_EQ(Scale(row, 1, 10, 1, 7, 11, {1, 1, 7, 10}), (std::vector<std::uint8_t>{10, 24, 39, 53, 67, 81, 96}));
}

TEST(PictureResampler, EdgesRepeatTheLastButOneColumnAndRow) {
  std::vector<std::uint8_t> plane(8 * 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) plane[y * 8 + x] = static_cast<std::uint8_t>(10 * y + x);
  // With 6 columns and 3 rows given, column 4 overwrites columns 5 to 7 and row 1 overwrites rows
  // 2 and 3, so the last given column and row are replaced too.
  FillPlaneEdges(plane.data(), 8, 8, 4, 6, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(plane.begin(), plane.begin() + 8), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 4, 4, 4}));
  EXPECT_EQ(std::vector<std::uint8_t>(plane.begin() + 16, plane.begin() + 24),
            std::vector<std::uint8_t>(plane.begin() + 8, plane.begin() + 16));
  EXPECT_EQ(std::vector<std::uint8_t>(plane.begin() + 24, plane.end()),
            std::vector<std::uint8_t>(plane.begin() + 8, plane.begin() + 16));
}

TEST_P(PictureResamplerTest, DownscalePictureFillsEveryPlaneOfTheCodedBuffer) {
  const int width = 640, height = 480;
  std::vector<std::uint8_t> y(width * height, 100), u(width * height / 4, 60), v(width * height / 4, 200);
  const CodedSize coded = CodedSizeFor(width, height, RatiosForLevel(3));
  std::vector<std::uint8_t> buffer(coded.width * coded.height * 3 / 2, 0);
  DownscalePicture({{y.data(), u.data(), v.data()}, {width, width / 2, width / 2}, width, height}, buffer.data(), coded,
                   RatiosForLevel(3));
  // The planes lie back to back: 384 * 384 = 147456 luma bytes, then U and V with a quarter of
  // that each, V starting at 5/4 of the luma size. Three different flat values reveal swapped
  // planes, and the initial 0 reveals unwritten bytes.
  const std::size_t luma = static_cast<std::size_t>(coded.width) * coded.height;
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + luma), std::vector<std::uint8_t>(luma, 100));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + luma, buffer.begin() + luma * 5 / 4),
            std::vector<std::uint8_t>(luma / 4, 60));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + luma * 5 / 4, buffer.end()), std::vector<std::uint8_t>(luma / 4, 200));
}

INSTANTIATE_TEST_SUITE_P(Sets, PictureResamplerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Simd" : "Plain"; });

}  // namespace
}  // namespace vp6
