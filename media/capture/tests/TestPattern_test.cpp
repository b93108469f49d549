#include "media/capture/TestPattern.h"

#include <gtest/gtest.h>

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

TEST(TestPatternTest, UnknownSubtypeIsRefused) {
  MediaType type(MEDIASUBTYPE_I420, 64, 48, 333333);
  type.subtype = MEDIASUBTYPE_dvsd;
  std::vector<BYTE> picture(type.lSampleSize);
  EXPECT_FALSE(PaintTestPattern(type, 0, 0, picture.data()));
}

}  // namespace
