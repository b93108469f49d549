#include "media/capture/TestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "media/framework/MediaType.h"
#include "platform/dshow/Guids.h"

namespace {

using ryxcommon::DS::MediaType;

TEST(TestPatternTest, BarsInEverySubtype) {
  struct Case {
    GUID subtype;
    LONG height;
    std::size_t firstLuma;  // the luma of the bottom-left pixel: white bar, away from the text boxes
  };
  const Case cases[] = {{MEDIASUBTYPE_I420, 48, 47 * 64}, {MEDIASUBTYPE_YV12, 48, 47 * 64},
                        {MEDIASUBTYPE_YUY2, 48, 47 * 128}, {MEDIASUBTYPE_UYVY, 48, 47 * 128 + 1}};
  for (const Case& c : cases) {
    MediaType type(c.subtype, 64, c.height, 333333);
    std::vector<BYTE> picture(type.lSampleSize);
    ASSERT_TRUE(PaintTestPattern(type, 0, 0, picture.data()));
    EXPECT_EQ(picture[c.firstLuma], 180) << "75% white luma";
  }
}

TEST(TestPatternTest, RgbRowsFollowTheHeightSign) {
  // The bottom picture row is the first buffer row bottom-up, the last top-down; its left pixel
  // is 75% white (191 in RGB).
  for (LONG height : {48, -48}) {
    MediaType type(MEDIASUBTYPE_RGB32, 64, height, 333333);
    std::vector<BYTE> picture(type.lSampleSize);
    ASSERT_TRUE(PaintTestPattern(type, 0, 0, picture.data()));
    const std::size_t bottomRow = height > 0 ? 0 : 47 * 64 * 4;
    EXPECT_EQ(picture[bottomRow + 0], 191) << height;
    EXPECT_EQ(picture[bottomRow + 2], 191) << height;
    // The rightmost pixel of that row is in the black bar.
    EXPECT_EQ(picture[bottomRow + 63 * 4], 0) << height;
  }
}

TEST(TestPatternTest, PictureMovesAndCarriesTheCounter) {
  MediaType type(MEDIASUBTYPE_I420, 320, 240, 333333);
  std::vector<BYTE> first(type.lSampleSize), same(type.lSampleSize), next(type.lSampleSize);
  ASSERT_TRUE(PaintTestPattern(type, 5, 1666665, first.data()));
  ASSERT_TRUE(PaintTestPattern(type, 5, 1666665, same.data()));
  ASSERT_TRUE(PaintTestPattern(type, 6, 1999998, next.data()));
  EXPECT_EQ(first, same);
  EXPECT_NE(first, next);
  // The counter's box is white luma at its corner.
  EXPECT_EQ(first[8 * 320 + 8], 235);
}

std::vector<BYTE> Painted(const GUID& subtype, LONG width, LONG height, LONG frame) {
  MediaType type(subtype, width, height, 333333);
  std::vector<BYTE> picture(type.lSampleSize);
  EXPECT_TRUE(PaintTestPattern(type, frame, frame * 333333, picture.data()));
  return picture;
}

// The text band is painted and the rows below it are copies of the bar row: every subtype must
// still show the picture the I420 one shows, row for row, the last row of the clock's box included.
TEST(TestPatternTest, EverySubtypeShowsThePictureOfI420) {
  for (const auto& [width, height] : {std::pair<LONG, LONG>{1280, 720}, std::pair<LONG, LONG>{322, 242}}) {
    const std::vector<BYTE> i420 = Painted(MEDIASUBTYPE_I420, width, height, 7);
    const std::vector<BYTE> yv12 = Painted(MEDIASUBTYPE_YV12, width, height, 7);
    const std::vector<BYTE> yuy2 = Painted(MEDIASUBTYPE_YUY2, width, height, 7);
    const std::vector<BYTE> uyvy = Painted(MEDIASUBTYPE_UYVY, width, height, 7);
    const std::size_t luma = std::size_t(width) * height, chroma = luma / 4;
    const std::size_t half = std::size_t(width / 2);
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < width; ++x) {
        const std::size_t at = std::size_t(y) * width + x, pair = (std::size_t(y) * width + x / 2 * 2) * 2;
        const std::size_t c = std::size_t(y / 2) * half + x / 2;
        ASSERT_EQ(yuy2[pair + (x % 2) * 2], i420[at]) << width << "x" << height << " at " << x << "," << y;
        ASSERT_EQ(uyvy[pair + (x % 2) * 2 + 1], i420[at]) << width << "x" << height << " at " << x << "," << y;
        if (y % 2 == 0 && x % 2 == 0) {
          ASSERT_EQ(yuy2[pair + 1], i420[luma + c]) << x << "," << y;
          ASSERT_EQ(uyvy[pair + 2], i420[luma + chroma + c]) << x << "," << y;
        }
      }
    EXPECT_TRUE(std::equal(i420.begin(), i420.begin() + std::ptrdiff_t(luma), yv12.begin()));
    EXPECT_TRUE(std::equal(i420.begin() + std::ptrdiff_t(luma), i420.begin() + std::ptrdiff_t(luma + chroma),
                           yv12.begin() + std::ptrdiff_t(luma + chroma)));
    // The clock's box ends at row 25 x scale, over the white bar.
    const LONG scale = std::max<LONG>(1, height / 120);
    EXPECT_EQ(i420[std::size_t(25 * scale - 1) * width + 5 * scale], 235) << height;
    EXPECT_EQ(i420[std::size_t(25 * scale) * width + 5 * scale], 180) << height;
  }
  // Bottom-up RGB holds the rows of top-down RGB in the other order.
  const std::vector<BYTE> down = Painted(MEDIASUBTYPE_RGB24, 322, -242, 7), up = Painted(MEDIASUBTYPE_RGB24, 322, 242, 7);
  const std::size_t stride = (322 * 3 + 3) & ~3u;
  for (std::size_t y = 0; y < 242; ++y)
    ASSERT_TRUE(std::equal(down.begin() + std::ptrdiff_t(y * stride), down.begin() + std::ptrdiff_t(y * stride + 322 * 3),
                           up.begin() + std::ptrdiff_t((241 - y) * stride)))
        << "row " << y;
}

TEST(TestPatternTest, UnknownSubtypeIsRefused) {
  MediaType type(MEDIASUBTYPE_I420, 64, 48, 333333);
  type.subtype = MEDIASUBTYPE_dvsd;
  std::vector<BYTE> picture(type.lSampleSize);
  EXPECT_FALSE(PaintTestPattern(type, 0, 0, picture.data()));
}

}  // namespace
