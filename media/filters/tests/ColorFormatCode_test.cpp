/*
 * Pins the numbers behind the colour codes: the size class of each code, with -1 for unknown ones,
 * and the byte order of the FourCC values.
 */
#include "media/filters/ColorFormatCode.h"

#include <gtest/gtest.h>

namespace ryxds {
namespace {

TEST(ColorFormatFamily, SizeClassOfEachCode) {
  const std::pair<ColorFormatCode, int> cases[] = {
      {kColorYV12, 1},   {kColorI420, 1},   {kColorYUY2, 2},  {kColorUYVY, 2},  {kColorYVYU, 2},
      {kColorRGB555, 2}, {kColorRGB565, 2}, {kColorRGB24, 3}, {kColorRGB32, 4},
      {0x56555949, -1},  // IYUV's FourCC: callers map it to I420 first
      {0, -1},           {0xFFFFFFFF, -1},
  };
  for (const auto& [code, family] : cases) {
    EXPECT_EQ(ColorFormatFamily(code), family) << std::hex << code;
  }
}

TEST(ColorFormatCode, FourCCsAreLittleEndianNumbers) {
  // The first character is the lowest byte, so "YV12" gives 0x32315659. The array reference
  // accepts only literals of four characters.
  const auto fourcc = [](const char (&s)[5]) {
    return static_cast<ColorFormatCode>(s[0] | s[1] << 8 | s[2] << 16 | s[3] << 24);
  };
  EXPECT_EQ(kColorYV12, fourcc("YV12"));
  EXPECT_EQ(kColorI420, fourcc("I420"));
  EXPECT_EQ(kColorUYVY, fourcc("UYVY"));
  EXPECT_EQ(kColorYUY2, fourcc("YUY2"));
  EXPECT_EQ(kColorYVYU, fourcc("YVYU"));
}

}  // namespace
}  // namespace ryxds
