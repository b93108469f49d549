// The level meter's picture: the fill fraction from a peak, the lit length and zone boundaries,
// whole frames of the vertical and horizontal bars (as rows of colours), the pixel words of every
// subtype, and the settings the drawing must survive.
#include "media/filters/MeterImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "media/framework/MediaType.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace ryxds {
namespace {

constexpr MeterColour kBackground = 0x101010, kZone1 = 0x00FF00, kZone2 = 0x00FFFF, kZone3 = 0x0000FF,
                      kGap = 0x202020;

MeterSettings Coloured(uint32_t flags) {
  MeterSettings settings;
  settings.flags = flags;
  settings.background = kBackground;
  settings.zone1 = kZone1;
  settings.zone2 = kZone2;
  settings.zone3 = kZone3;
  settings.gap = kGap;
  return settings;
}

// A drawn frame; height below 0 for a top-down one.
struct Frame {
  Frame(REFGUID subtype, int width, int height) : type(subtype, width, height < 0 ? -height : height, 400000) {
    ryxcommon::DS::GetVideoInfoHeader(&type)->bmiHeader.biHeight = height;
    stride = ((width * (subtype == MEDIASUBTYPE_RGB32 ? 32 : subtype == MEDIASUBTYPE_RGB24 ? 24 : 16) + 31) / 32) * 4;
    bytes.assign(static_cast<size_t>(stride * (height < 0 ? -height : height)) + 64, 0xEE);
  }
  HRESULT Draw(const MeterSettings& settings, float fraction) {
    return DrawMeter(settings, fraction, type, bytes.data(), static_cast<LONG>(bytes.size() - 64), row);
  }
  // The RGB24 colour at memory row y, pixel x.
  MeterColour At(int y, int x) const {
    const BYTE* p = &bytes[static_cast<size_t>(y * stride + x * 3)];
    return static_cast<MeterColour>(p[2] | p[1] << 8 | p[0] << 16);
  }
  bool RowIs(int y, int width, MeterColour colour) const {
    for (int x = 0; x < width; ++x)
      if (At(y, x) != colour) return false;
    return true;
  }

  ryxcommon::DS::MediaType type;
  int stride;
  std::vector<BYTE> bytes;
  std::vector<BYTE> row;
};

TEST(MeterScale, FillFractionFromThePeak) {
  const MeterScale scale = MeterScale::From(MeterSettings{});
  EXPECT_FLOAT_EQ(scale.factor, -0.5f);
  EXPECT_FLOAT_EQ(scale.silence, 0.01f);
  const std::pair<float, float> cases[] = {{0.1f, 0.5f}, {0.01f, 0.0f}, {0.0099f, 0.0f}, {0, 0}, {1.0f, 1.0f},
                                           {32767.0f / 32768, 1.0f}, {0.5f, 0.849485f}};
  for (const auto& [peak, fraction] : cases) EXPECT_NEAR(scale.FillFraction(peak), fraction, 1e-5) << peak;
}

TEST(MeterBar, LitLengthAndBoundariesWithSegmentRounding) {
  struct Case {
    uint32_t flags;
    float fraction;
    int lit, b1, b2;
  };
  const Case cases[] = {{0x03, 0, 0, 67, 82},      {0x103, 0, -1, 67, 83},  {0x103, 0.5f, 47, 67, 83},
                        {0x103, 0.02f, 3, 67, 83}, {0x103, 1.0f, 95, 67, 83}, {0x03, 1.0f, 96, 67, 82}};
  for (const Case& c : cases) {
    const MeterBar bar = MeterBar::Of(Coloured(c.flags), c.fraction, 96);
    EXPECT_EQ(bar.lit, c.lit) << std::hex << c.flags << " " << c.fraction;
    EXPECT_EQ(bar.boundary1, c.b1);
    EXPECT_EQ(bar.boundary2, c.b2);
  }
}

// Vertical 96 x 96 RGB24 frames: the colour of each position, bottom row first.
struct VerticalCase {
  const char* name;
  uint32_t flags;
  float fraction;
  int height;  // below 0: top-down
  std::function<MeterColour(int)> colour;
};

TEST(MeterImage, VerticalFrames) {
  const auto gaps = [](int i, MeterColour otherwise) { return (i + 1) % 4 == 0 ? kGap : otherwise; };
  const VerticalCase cases[] = {
      {"silence, one zone: row 0 lit", 0x01, 0, 96, [](int i) { return i == 0 ? kZone1 : kBackground; }},
      {"silence segmented: nothing lit", 0x101, 0, 96, [&](int i) { return gaps(i, kBackground); }},
      {"half, three zones segmented", 0x103, 0.5f, 96, [&](int i) { return gaps(i, i <= 47 ? kZone1 : kBackground); }},
      {"top-down still grows from the bottom", 0x01, 0.25f, -96,
       [](int i) { return i <= 24 ? kZone1 : kBackground; }},
      {"three zones to the top", 0x03, 1.0f, 96,
       [](int i) { return i < 67 ? kZone1 : i < 82 ? kZone2 : kZone3; }},
      // Zone 2 blends zone 1 (red 0) into zone 2 (red 0xFF) over d = 15 positions, zone 3 blends
      // zone 2 (green 0xFF) into zone 3 (green 0) over d = 14: (from x (d-1-c) + to x c + (d-1)/2) / (d-1).
      {"gradient of three zones to the top", 0x83, 1.0f, 96,
       [](int i) {
         if (i < 67) return kZone1;
         if (i < 82) return MeterColour((255 * (i - 67) + 7) / 14 | 0xFF00);
         return MeterColour(0xFF | (255 * (13 - (i - 82)) + 6) / 13 << 8);
       }},
  };
  for (const VerticalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame(MEDIASUBTYPE_RGB24, 96, c.height);
    ASSERT_EQ(frame.Draw(Coloured(c.flags), c.fraction), S_OK);
    for (int i = 0; i < 96; ++i) {
      // Bottom-up frames keep the bottom row first in memory.
      const int y = c.height < 0 ? 95 - i : i;
      ASSERT_TRUE(frame.RowIs(y, 96, c.colour(i))) << "position " << i << " is " << std::hex << frame.At(y, 0);
    }
    EXPECT_EQ(frame.bytes.back(), 0xEE) << "nothing past the frame";
  }
}

TEST(MeterImage, ReversedVerticalGrowsFromTheTop) {
  Frame frame(MEDIASUBTYPE_RGB24, 8, 96);
  ASSERT_EQ(frame.Draw(Coloured(0x41), 0.5f), S_OK);
  EXPECT_TRUE(frame.RowIs(95, 8, kZone1));
  EXPECT_TRUE(frame.RowIs(95 - 48, 8, kZone1));
  EXPECT_TRUE(frame.RowIs(95 - 49, 8, kBackground));
  EXPECT_TRUE(frame.RowIs(0, 8, kBackground));
}

TEST(MeterImage, HorizontalBarHasEqualRowsAndReversesAsAMirror) {
  Frame forward(MEDIASUBTYPE_RGB24, 200, 20), mirrored(MEDIASUBTYPE_RGB24, 200, 20);
  ASSERT_EQ(forward.Draw(Coloured(0x123), 0.3f), S_OK);
  ASSERT_EQ(mirrored.Draw(Coloured(0x163), 0.3f), S_OK);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 200; ++x) {
      ASSERT_EQ(forward.At(y, x), forward.At(0, x)) << y << "," << x;
      ASSERT_EQ(mirrored.At(y, 199 - x), forward.At(0, x)) << y << "," << x;
    }
  // L = trunc(0.3 x 200) = 60 becomes ceil(60 / 4) x 4 - 1 = 59, a gap; the first boundary,
  // trunc(200 x 28 / 40 + 0.5) = 140 rounded up to 139, lies beyond it: one zone is lit.
  for (int x = 0; x < 200; ++x)
    ASSERT_EQ(forward.At(0, x), (x + 1) % 4 == 0 ? kGap : x <= 59 ? kZone1 : kBackground) << x;
}

TEST(MeterImage, GradientBoundariesAreExact) {
  const MeterSettings settings = Coloured(0x83);
  const MeterBar bar = MeterBar::Of(settings, 1.0f, 96);
  EXPECT_EQ(PositionColour(settings, bar, 66), kZone1);
  EXPECT_EQ(PositionColour(settings, bar, 67), kZone1);
  EXPECT_EQ(PositionColour(settings, bar, 81), kZone2);
  EXPECT_EQ(PositionColour(settings, bar, 82), kZone2);
  EXPECT_EQ(PositionColour(settings, bar, 95), kZone3);
  // Inside zone 3 (d = 14, c = 6): red stays 0xFF, green (255 x 7 + 0 x 6 + 6) / 13.
  EXPECT_EQ(PositionColour(settings, bar, 88), 0xFFu | ((255 * 7 + 6) / 13) << 8);
}

TEST(MeterImage, OnePositionGradientZoneHasItsStartColour) {
  EXPECT_EQ(BlendColour(kZone2, kZone3, 0, 1), kZone2);
  EXPECT_EQ(BlendColour(kZone2, kZone3, 0, 0), kZone2);
  MeterSettings settings = Coloured(0x83);
  settings.zoneBoundary2 = -0.6f;  // 96 x 39.4 / 40 = 94.56, + 0.5 -> 95: zone 3 is position 95 alone
  const MeterBar bar = MeterBar::Of(settings, 1.0f, 96);
  ASSERT_EQ(bar.boundary2, 95);
  EXPECT_EQ(PositionColour(settings, bar, 95), kZone2);
}

TEST(MeterImage, PixelWordsOfEverySubtype) {
  const MeterColour colour = 0x00B41C;  // green 0xB4, red 0x1C
  struct Case {
    const GUID* subtype;
    std::vector<BYTE> bytes;
  };
  const unsigned rgb555 = (3 << 10) | (22 << 5), rgb565 = (3 << 11) | (45 << 5);
  const Case cases[] = {
      {&MEDIASUBTYPE_RGB32, {0x00, 0xB4, 0x1C, 0x00}},
      {&MEDIASUBTYPE_RGB24, {0x00, 0xB4, 0x1C, 0xEE}},
      {&MEDIASUBTYPE_RGB555, {static_cast<BYTE>(rgb555), static_cast<BYTE>(rgb555 >> 8), 0xEE, 0xEE}},
      {&MEDIASUBTYPE_RGB565, {static_cast<BYTE>(rgb565), static_cast<BYTE>(rgb565 >> 8), 0xEE, 0xEE}},
      {&MEDIASUBTYPE_YUY2, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> pixel(4, 0xEE);
    WritePixel(*c.subtype, colour, pixel.data());
    EXPECT_EQ(pixel, c.bytes);
  }
}

// A row longer than 8,192 bytes: the scratch row follows the frame's row size.
TEST(MeterImage, WideHorizontalBarStaysInsideItsBuffers) {
  Frame frame(MEDIASUBTYPE_RGB32, 3000, 2);
  ASSERT_EQ(frame.Draw(Coloured(0x21), 1.0f), S_OK);
  EXPECT_EQ(frame.row.size(), 12000u);
  EXPECT_EQ(frame.bytes[12000 + 4 * 2999 + 1], 0xFF) << "last pixel of the last row drawn";
  EXPECT_EQ(frame.bytes[24000], 0xEE);
}

TEST(MeterImage, RefusesWhatItCannotDrawSafely) {
  Frame frame(MEDIASUBTYPE_RGB24, 16, 16);
  EXPECT_EQ(DrawMeter(MeterSettings{}, 0.5f, frame.type, frame.bytes.data(), 16 * 48 - 1, frame.row), E_INVALIDARG);
  ryxcommon::DS::MediaType audio;
  EXPECT_EQ(DrawMeter(MeterSettings{}, 0.5f, audio, frame.bytes.data(), 1000, frame.row), E_INVALIDARG);
  // A segment length of 0 with the segmented flag draws as unsegmented.
  MeterSettings zero = Coloured(0x101);
  zero.segmentLength = 0;
  ASSERT_EQ(frame.Draw(zero, 0.5f), S_OK);
  EXPECT_TRUE(frame.RowIs(8, 16, kZone1));
  EXPECT_TRUE(frame.RowIs(9, 16, kBackground));
}

}  // namespace
}  // namespace ryxds
