/*
 * Checks that border extension repeats the nearest edge pixel outwards in all three planes, and
 * that a copy includes the borders.
 */
#include "codecs/vp6/BorderedFrame.h"

#include <gtest/gtest.h>

namespace vp6 {
namespace {

TEST(BorderedFrame, ExtendsEdgePixelsOverTheBorder) {
  BorderedFrame frame;
  frame.Allocate(32, 16);
  // Luma has 48 border pixels on each side, chroma 24: 32 + 2 * 48 = 128 and 16 + 2 * 24 = 64.
  EXPECT_EQ(frame.stride[0], 128);
  EXPECT_EQ(frame.stride[1], 64);
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < frame.PlaneHeight(p); ++r)
      for (int c = 0; c < frame.PlaneWidth(p); ++c) *frame.At(p, r, c) = static_cast<std::uint8_t>(p * 50 + r * 3 + c);
  ExtendBorders(frame);
  EXPECT_EQ(*frame.At(0, -48, -48), *frame.At(0, 0, 0));
  EXPECT_EQ(*frame.At(0, 5, -1), *frame.At(0, 5, 0));
  EXPECT_EQ(*frame.At(0, 5, 32 + 47), *frame.At(0, 5, 31));
  EXPECT_EQ(*frame.At(0, 16 + 47, 32 + 47), *frame.At(0, 15, 31));
  EXPECT_EQ(*frame.At(1, -24, 16 + 23), *frame.At(1, 0, 15));
  EXPECT_EQ(*frame.At(2, 8 + 23, -24), *frame.At(2, 7, 0));
  BorderedFrame copy;
  copy.Allocate(32, 16);
  CopyFrame(frame, copy);
  EXPECT_EQ(copy.buffer, frame.buffer);
}

}  // namespace
}  // namespace vp6
