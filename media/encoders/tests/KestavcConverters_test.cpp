/*
 * Checks where the converters put each byte of a small planar picture. A test registers the
 * converters, lays a PictureSlot over a byte vector with Slot(), calls ConvertPlanarToSlot and
 * then reads the vector or the returned flag. The slot only points into the vector, so the vector
 * must have its final size first and outlive the slot.
 */
#include "media/encoders/KestavcConverters.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/Vfw.h"

namespace ryxds {
namespace {

using kestavc::PictureSlot;
using kestavc::PlanarPicture;

// A 4 x 2 picture; the chroma planes have one row of two samples.
struct Picture {
  std::uint8_t y[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  std::uint8_t u[2] = {100, 101};
  std::uint8_t v[2] = {200, 201};
  PlanarPicture View() const { return PlanarPicture{4, 2, y, u, v, 4, 2}; }
};

// A bottom-up slot starts at the second memory row and has a negative stride: with 16-byte rows,
// plane 0 begins at byte 16 and the next picture row lies at byte 0.
PictureSlot Slot(FOURCC fourcc, std::vector<std::uint8_t>& buffer, int rowBytes, bool bottomUp) {
  PictureSlot slot;
  slot.width = 4;
  slot.height = 2;
  slot.fourcc = fourcc;
  slot.plane[0] = buffer.data() + (bottomUp ? rowBytes : 0);
  slot.stride[0] = bottomUp ? -rowBytes : rowBytes;
  // A 4-byte row is one luma byte per pixel, so the chroma planes follow the 8 luma bytes, 2 bytes
  // each.
  if (rowBytes == 4) {  // planar
    slot.plane[1] = buffer.data() + 8;
    slot.plane[2] = buffer.data() + 10;
    slot.stride[1] = slot.stride[2] = 2;
  }
  return slot;
}

TEST(ConvertPlanarToSlot, PlanarAndPackedLayouts) {
  KestavcWithConverters();  // registers the converters
  struct Case {
    FOURCC fourcc;
    int rowBytes;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {MakeFourCC('I', '4', '2', '0'), 4, {0, 1, 2, 3, 4, 5, 6, 7, 100, 101, 200, 201}},
      {MakeFourCC('Y', 'V', '1', '2'), 4, {0, 1, 2, 3, 4, 5, 6, 7, 200, 201, 100, 101}},
      {MakeFourCC('Y', 'U', 'Y', '2'), 8, {0, 100, 1, 200, 2, 101, 3, 201, 4, 100, 5, 200, 6, 101, 7, 201}},
      {MakeFourCC('U', 'Y', 'V', 'Y'), 8, {100, 0, 200, 1, 101, 2, 201, 3, 100, 4, 200, 5, 101, 6, 201, 7}},
  };
  const Picture picture;
  for (const Case& c : cases) {
    // No expected value is 0xEE (238), so a byte the converter skips shows up as a difference.
    std::vector<std::uint8_t> buffer(c.expected.size(), 0xEE);
    PictureSlot slot = Slot(c.fourcc, buffer, c.rowBytes, false);
    ASSERT_TRUE(ConvertPlanarToSlot(picture.View(), slot));
    EXPECT_EQ(c.expected, buffer) << c.fourcc;
  }
}

TEST(ConvertPlanarToSlot, RgbSlotsAreBottomUp) {
  KestavcWithConverters();
  Picture picture;
  for (int x = 0; x < 4; ++x) {
    picture.y[x] = 50;       // top row dark
    picture.y[4 + x] = 200;  // bottom row light
  }
  // Neutral chroma makes the pixels grey, so a pixel's first byte follows luma alone in both
  // formats.
  picture.u[0] = picture.u[1] = picture.v[0] = picture.v[1] = 128;
  for (const auto& [fourcc, pixelBytes] : {std::pair{MakeFourCC('B', 'G', 'R', 'A'), 4}, {MakeFourCC('B', 'G', 'R', '3'), 3}}) {
    const int row = (pixelBytes * 4 + 3) & ~3;
    std::vector<std::uint8_t> buffer(2 * row, 0);
    PictureSlot slot = Slot(fourcc, buffer, row, true);
    ASSERT_TRUE(ConvertPlanarToSlot(picture.View(), slot));
    EXPECT_GT(buffer[0], 150) << fourcc;         // first memory row: the picture's bottom row
    EXPECT_LT(buffer[row], 60) << fourcc;        // last memory row: its top row
  }
}

TEST(ConvertPlanarToSlot, RefusesUnknownFormatsAndOtherSizes) {
  KestavcWithConverters();
  const Picture picture;
  std::vector<std::uint8_t> buffer(16);
  PictureSlot unknown = Slot(MakeFourCC('N', 'V', '1', '2'), buffer, 4, false);
  EXPECT_FALSE(ConvertPlanarToSlot(picture.View(), unknown));
  // The format is a known one here, which leaves the width of 6 against the picture's 4 as the
  // reason to refuse.
  PictureSlot wider = Slot(MakeFourCC('I', '4', '2', '0'), buffer, 4, false);
  wider.width = 6;
  EXPECT_FALSE(ConvertPlanarToSlot(picture.View(), wider));
}

}  // namespace
}  // namespace ryxds
