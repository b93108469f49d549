/*
 * Checks ShowInDisplayFrame by showing small 4:2:0 pictures in a Display and comparing the result
 * sample by sample with a model computed here, with hand-worked values or with the output of
 * another routine set. The scaling routines in use are shared state, so SelectScalingRoutines has
 * to run before a picture is shown; the fixtures see to that and repeat the main tests with the
 * SIMD flags off and on. Displays start filled with a marker value, which separates samples that
 * were written from samples left alone. The last test shrinks a picture with the encoder's
 * resampler and measures how much of it the scaler brings back.
 */
#include "codecs/vp6/DisplayScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "codecs/vp6/PictureResampler.h"
#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/tests/support/TestFrames.h"
#include "media/filters/CpuFeatures.h"

namespace vp6 {
namespace {

using Samples = std::vector<std::uint8_t>;

// Plane 0 is luma. Chroma halves both sizes and rounds up, so a 5 x 3 picture has 3 x 2 chroma
// samples and a 1 x 1 picture still has one.
int PlaneSize(int size, int plane) { return plane == 0 ? size : (size + 1) / 2; }

// A 4:2:0 picture, each plane packed at its width.
struct Picture {
  int width = 0, height = 0;
  Samples planes[3];

  Picture(int w, int h) : width(w), height(h) {
    for (int p = 0; p < 3; ++p) planes[p].resize(static_cast<std::size_t>(PlaneSize(w, p)) * PlaneSize(h, p));
  }
  // The source only points into this picture's planes, so it is valid while the picture lives and
  // its planes are not reassigned.
  PlanarSource Source() const {
    PlanarSource source;
    for (int p = 0; p < 3; ++p) {
      source.planes[p] = planes[p].data();
      source.strides[p] = PlaneSize(width, p);
    }
    source.width = width;
    source.height = height;
    return source;
  }
};

Picture RandomPicture(int width, int height, std::mt19937& rng) {
  std::uniform_int_distribution<int> value(0, 255);
  Picture picture(width, height);
  for (Samples& plane : picture.planes)
    for (std::uint8_t& s : plane) s = static_cast<std::uint8_t>(value(rng));
  return picture;
}

// The three values differ from one another, from 0 and from kUntouched (165), so a swapped plane,
// the zeroed margin and an unwritten sample all show up in a comparison.
constexpr std::uint8_t kPlaneValues[3] = {200, 100, 50};

Picture FlatPicture(int width, int height) {
  Picture picture(width, height);
  for (int p = 0; p < 3; ++p) std::fill(picture.planes[p].begin(), picture.planes[p].end(), kPlaneValues[p]);
  return picture;
}

// A display frame inside a guard area of kUntouched samples: any write outside the frame's width
// and height lands in the guard.
constexpr std::uint8_t kUntouched = 0xA5;
// Samples on each side of a plane. A stray write further out than this leaves the buffer instead
// of landing in the guard, so GuardUntouched cannot see it.
constexpr int kGuard = 24;

struct Display {
  int width, height;
  Samples buffers[3];

  Display(int w, int h) : width(w), height(h) {
    for (int p = 0; p < 3; ++p) buffers[p].assign(static_cast<std::size_t>(Stride(p)) * Rows(p), kUntouched);
  }
  int Stride(int p) const { return PlaneSize(width, p) + 2 * kGuard; }
  int Rows(int p) const { return PlaneSize(height, p) + 2 * kGuard; }
  // Takes coordinates relative to the frame's corner, from -kGuard to the plane's size + kGuard -
  // 1; Index(p, -24, -24) is 0. A negative x wraps in the unsigned sum and the final kGuard brings
  // it back.
  std::size_t Index(int p, int x, int y) const { return static_cast<std::size_t>(y + kGuard) * Stride(p) + x + kGuard; }
  // The strides step over the guard on both sides: a display 20 wide gets 20 + 48 = 68 for luma
  // and 10 + 48 = 58 for chroma. The frame points into this display's buffers and must not outlive
  // them.
  DisplayFrame Frame() {
    DisplayFrame frame;
    for (int p = 0; p < 3; ++p) {
      frame.planes[p] = buffers[p].data() + Index(p, 0, 0);
      frame.strides[p] = Stride(p);
    }
    frame.width = width;
    frame.height = height;
    return frame;
  }
  // Drops the guard and packs the rows, so sample (x, y) sits at y * width + x, as in the
  // reference planes it is compared with.
  Samples Plane(int p) const {
    Samples plane;
    for (int y = 0; y < PlaneSize(height, p); ++y)
      for (int x = 0; x < PlaneSize(width, p); ++x) plane.push_back(buffers[p][Index(p, x, y)]);
    return plane;
  }
  bool GuardUntouched() const {
    for (int p = 0; p < 3; ++p)
      for (int y = -kGuard; y < PlaneSize(height, p) + kGuard; ++y)
        for (int x = -kGuard; x < PlaneSize(width, p) + kGuard; ++x) {
          const bool inside = x >= 0 && y >= 0 && x < PlaneSize(width, p) && y < PlaneSize(height, p);
          if (!inside && buffers[p][Index(p, x, y)] != kUntouched) return false;
        }
    return true;
  }
};

DisplayRatios Ratios(int hScale, int hRatio, int vScale, int vRatio) { return {hScale, hRatio, vScale, vRatio}; }

DisplayResult Show(const Picture& picture, const DisplayRatios& ratios, Display& display, int mode = 0) {
  return ShowInDisplayFrame(picture.Source(), ratios, display.Frame(), mode);
}

// Independent of the kernels' group tables: output k of a direction enlarged by out / in lies at
// source position k x in / out, between the samples i and i + 1 mixed with weights rounded to 1/256;
// positions past the plane are held at its last sample. Across first, to bytes, then down.
Samples ReferenceScale(const Samples& plane, int width, int height, int inX, int outX, int inY, int outY) {
  // The remainder of k * in / out is the distance past sample i. For 2 inputs to 3 outputs, k = 1
  // lies at 2/3, so the weight is (512 + 1) / 3 = 171. Where the remainder is 0 the weight is 0
  // and sample a comes through unchanged.
  auto mix = [](int a, int b, int k, int in, int out) {
    const int weight = (256 * (k * in % out) + out / 2) / out;
    return static_cast<std::uint8_t>(((256 - weight) * a + weight * b + 128) >> 8);
  };
  // Rounding the sizes up covers a partial last group. The last k still maps to a position before
  // the end of the plane, so i stays in range and only i + 1 has to be clamped.
  const int scaledWidth = (width * outX + inX - 1) / inX, scaledHeight = (height * outY + inY - 1) / inY;
  Samples across(static_cast<std::size_t>(scaledWidth) * height),
      out(static_cast<std::size_t>(scaledWidth) * scaledHeight);
  for (int y = 0; y < height; ++y)
    for (int k = 0; k < scaledWidth; ++k) {
      // Example for 5/3: k = 4 lies at 12 / 5, so i is 2 and the mix takes sample 3 with weight
      // (256 * 2 + 2) / 5 = 102.
      const int i = k * inX / outX;
      across[y * scaledWidth + k] =
          mix(plane[y * width + i], plane[y * width + std::min(i + 1, width - 1)], k, inX, outX);
    }
  for (int k = 0; k < scaledHeight; ++k)
    for (int x = 0; x < scaledWidth; ++x) {
      const int i = k * inY / outY;
      out[k * scaledWidth + x] =
          mix(across[i * scaledWidth + x], across[std::min(i + 1, height - 1) * scaledWidth + x], k, inY, outY);
    }
  return out;
}

// The enlargements of the five keys as the header carries them (scale, ratio): the kernels' groups
// take `ratio` inputs to `scale` outputs.
struct Enlargement {
  int key, scale, ratio;
};
// Each key here equals 30 * ratio / scale: 5/3 gives 90 / 5 = 18 and 5/4 gives 120 / 5 = 24.
constexpr Enlargement kEnlargements[] = {{15, 2, 1}, {18, 5, 3}, {20, 3, 2}, {24, 5, 4}, {30, 1, 1}};

// Rounds up as ReferenceScale does: 7 samples at 5/3 become (35 + 2) / 3 = 12. The two must agree,
// because this value serves as the row length when the reference plane is clipped.
int Scaled(int size, const Enlargement& e) { return (size * e.scale + e.ratio - 1) / e.ratio; }

// The part of a scaled plane (`scaledWidth` wide) that a display plane of width x height shows.
Samples TopLeft(const Samples& scaled, int scaledWidth, int width, int height) {
  // The scaled plane must be at least width x height, since nothing here stops a read past its
  // end.
  Samples part;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) part.push_back(scaled[y * scaledWidth + x]);
  return part;
}

class DisplayScalerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ryxds::CpuFeatureFlags features;
    // The parameter switches all three flags together, and the routines are chosen from these
    // flags instead of the environment's setting.
    features.mmx = features.sse = features.sse2 = GetParam();
    SelectScalingRoutines(features);
  }
};

TEST_P(DisplayScalerTest, HandCasesOfARowAndAColumn) {
  Picture row(2, 1);
  row.planes[0] = {0, 255};
  Display across(4, 1);
  // Outputs 1 and 3 lie halfway between samples: output 1 is (128 * 0 + 128 * 255 + 128) >> 8 =
  // 128, while output 3 has no right neighbour and mixes 255 with itself.
  ASSERT_EQ(Show(row, Ratios(2, 1, 1, 1), across), DisplayResult::Scaled);
  EXPECT_EQ(across.Plane(0), (Samples{0, 128, 255, 255})) << "the last group repeats its sample";

  Picture column(1, 2);
  column.planes[0] = {0, 255};
  Display down(1, 3);
  // Row 1 lies at 2/3 of the way down, weight 171, and comes to 170. Row 2 lies at 4/3, past the
  // last sample, so it holds 255.
  ASSERT_EQ(Show(column, Ratios(1, 1, 3, 2), down), DisplayResult::Scaled);
  EXPECT_EQ(down.Plane(0), (Samples{0, (171 * 255 + 128) >> 8, 255}));
}

// Every pair of keys on odd sizes, partial last groups and last bands included. The display is
// exactly the scaled luma size, so no offset and no margin; a scaled chroma plane can be a sample
// larger than the display's and is clipped.
TEST_P(DisplayScalerTest, EveryKeyInEachDirectionMatchesTheReference) {
  std::mt19937 rng(7);
  const int sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {13, 11}, {16, 9}, {9, 16}, {31, 4}};
  for (const Enlargement& across : kEnlargements)
    for (const Enlargement& down : kEnlargements)
      for (const auto& size : sizes) {
        // The generator restarts from its seed in each run of the test and is drawn in loop order,
        // so the plain and SIMD runs see the same pictures.
        const Picture picture = RandomPicture(size[0], size[1], rng);
        Display display(Scaled(size[0], across), Scaled(size[1], down));
        ASSERT_EQ(Show(picture, Ratios(across.scale, across.ratio, down.scale, down.ratio), display),
                  DisplayResult::Scaled);
        for (int p = 0; p < 3; ++p) {
          const int width = PlaneSize(size[0], p), height = PlaneSize(size[1], p);
          const Samples scaled =
              ReferenceScale(picture.planes[p], width, height, across.ratio, across.scale, down.ratio, down.scale);
          // Clipping matters for chroma: width 7 at 2/1 gives a display 14 wide with 7 chroma
          // columns, but the 4 chroma samples scale to 8, so the last column is dropped.
          ASSERT_EQ(display.Plane(p),
                    TopLeft(scaled, Scaled(width, across), PlaneSize(display.width, p), PlaneSize(display.height, p)))
              << "keys " << across.key << "/" << down.key << ", " << size[0] << "x" << size[1] << ", plane " << p;
        }
        ASSERT_TRUE(display.GuardUntouched());
      }
}

// Where the picture lands (x, y, width, height) and how far the zeroed margin reaches from its corner.
struct Placed {
  int x, y, width, height, roundedWidth, roundedHeight;
};

// Each sample of the plane: the picture's value, 0 in the margin, untouched elsewhere.
Samples ExpectedPlane(const Display& display, int p, const Placed& at, std::uint8_t value) {
  // The margin rectangle starts at the picture's own corner and contains it, so the picture has to
  // be tested first. Parts of either rectangle beyond the plane are never visited, which clips
  // them.
  Samples plane;
  for (int y = 0; y < PlaneSize(display.height, p); ++y)
    for (int x = 0; x < PlaneSize(display.width, p); ++x) {
      const int dx = x - at.x, dy = y - at.y;
      const bool inPicture = dx >= 0 && dy >= 0 && dx < at.width && dy < at.height;
      const bool inMargin = dx >= 0 && dy >= 0 && dx < at.roundedWidth && dy < at.roundedHeight;
      plane.push_back(inPicture ? value : inMargin ? 0 : kUntouched);
    }
  return plane;
}

TEST_P(DisplayScalerTest, CentringOffsetsAndTheZeroedMargin) {
  struct Case {
    const char* name;
    int width, height;
    DisplayRatios ratios;
    int displayWidth, displayHeight;
    Placed luma, chroma;
  };
  // The offset is half the spare room rounded down, and chroma takes half of the luma offset,
  // rounded down again. In the 5/3 case 10 x 5 in 16 x 9 lands at (3, 2) and chroma at (1, 1). The
  // margin extends only right and down of that corner; samples to the left and above stay
  // untouched.
  const Case cases[] = {
      // 5 x 5 gives 7 x 7 at (6, 2), margin to 8 x 8; chroma 3 x 3 gives 4 x 4 at (3, 1), its margin
      // cut by the 10 x 6 chroma plane.
      {"5/4", 5, 5, Ratios(5, 4, 5, 4), 20, 12, {6, 2, 7, 7, 8, 8}, {3, 1, 4, 4, 8, 8}},
      // Key 20 rounds the rows to 3: 5 rows to 6, chroma's 3 rows stay.
      {"2/1 across, 3/2 down", 4, 3, Ratios(2, 1, 3, 2), 12, 10, {2, 2, 8, 5, 8, 6}, {1, 1, 4, 3, 8, 3}},
      {"5/3", 6, 3, Ratios(5, 3, 5, 3), 16, 9, {3, 2, 10, 5, 16, 8}, {1, 1, 5, 4, 8, 8}},
      {"1/1 in an odd display", 6, 4, Ratios(1, 1, 1, 1), 11, 9, {2, 2, 6, 4, 8, 8}, {1, 1, 3, 2, 8, 8}},
      // 16 columns do not fit in 12: offset 0 and clipped; the rows are centred.
      {"wider than the display", 8, 8, Ratios(2, 1, 2, 1), 12, 20, {0, 2, 16, 16, 16, 16}, {0, 1, 8, 8, 8, 8}},
  };
  for (const Case& c : cases) {
    Display display(c.displayWidth, c.displayHeight);
    // A flat plane stays flat at any ratio because the two weights add up to 256, so this test
    // looks only at placement; the sample values are covered by the reference tests.
    ASSERT_EQ(Show(FlatPicture(c.width, c.height), c.ratios, display), DisplayResult::Scaled) << c.name;
    EXPECT_EQ(display.Plane(0), ExpectedPlane(display, 0, c.luma, kPlaneValues[0])) << c.name;
    for (int p = 1; p < 3; ++p)
      EXPECT_EQ(display.Plane(p), ExpectedPlane(display, p, c.chroma, kPlaneValues[p])) << c.name;
    EXPECT_TRUE(display.GuardUntouched()) << c.name;
  }
}

// 352 x 288 coded at 3/5 is 224 x 176; its header shows 23 x 18 macroblocks (368 x 288), while 5/3
// of 224 x 176 is 374 x 294.
TEST_P(DisplayScalerTest, APictureLargerThanTheDisplayKeepsItsTopLeft) {
  std::mt19937 rng(3);
  const Picture picture = RandomPicture(224, 176, rng);
  Display display(368, 288);
  ASSERT_EQ(Show(picture, Ratios(5, 3, 5, 3), display), DisplayResult::Scaled);
  for (int p = 0; p < 3; ++p) {
    const int width = PlaneSize(224, p), height = PlaneSize(176, p);
    const Samples scaled = ReferenceScale(picture.planes[p], width, height, 3, 5, 3, 5);
    // Chroma goes from 112 x 88 to 187 x 147 and is cut to 184 x 144. No offset applies, so the
    // comparison starts at the first scaled sample.
    EXPECT_EQ(display.Plane(p), TopLeft(scaled, (width * 5 + 2) / 3, PlaneSize(368, p), PlaneSize(288, p)))
        << "plane " << p;
  }
  EXPECT_TRUE(display.GuardUntouched());
}

TEST_P(DisplayScalerTest, ModesOfTheDecoderOptions) {
  std::mt19937 rng(5);
  const Picture picture = RandomPicture(5, 3, rng);
  const DisplayRatios twice = Ratios(2, 1, 2, 1);
  const Samples untouched = Display(12, 9).Plane(0);

  // Negative modes and 3 must neither scale nor copy.
  for (int mode : {-1, -5, 3}) {
    Display display(12, 9);
    EXPECT_EQ(Show(picture, twice, display, mode), DisplayResult::Untouched) << mode;
    EXPECT_EQ(display.Plane(0), untouched) << mode;
  }

  Display scaled0(12, 9), scaled1(12, 9);
  EXPECT_EQ(Show(picture, twice, scaled0, 0), DisplayResult::Scaled);
  EXPECT_EQ(Show(picture, twice, scaled1, 1), DisplayResult::Scaled);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(scaled0.Plane(p), scaled1.Plane(p));
  // The first output of a row and of a column has weight 0, so the picture's first sample must
  // appear unchanged at the offset corner.
  EXPECT_EQ(scaled0.Plane(0)[1 * 12 + 1], picture.planes[0][0]) << "10 x 6 centred at (1, 1)";

  // Copy centred: 5 x 3 at (3, 3) of 12 x 9, chroma 3 x 2 at (1, 1) of 6 x 5; nothing else is written.
  Display copied(12, 9);
  ASSERT_EQ(Show(picture, twice, copied, 2), DisplayResult::CopiedCentred);
  // Mode 2 ignores the 2/1 ratios and clears no margin, so the rounded sizes are simply the
  // picture's. The luma offsets are (12 - 5) / 2 = 3 and (9 - 3) / 2 = 3, halved to 1 for chroma.
  const Placed luma = {3, 3, 5, 3, 5, 3}, chroma = {1, 1, 3, 2, 3, 2};
  for (int p = 0; p < 3; ++p) {
    const Placed& at = p == 0 ? luma : chroma;
    const Samples plane = copied.Plane(p);
    const int width = PlaneSize(12, p);
    for (int y = 0; y < PlaneSize(9, p); ++y)
      for (int x = 0; x < width; ++x) {
        const int dx = x - at.x, dy = y - at.y;
        const bool inPicture = dx >= 0 && dy >= 0 && dx < at.width && dy < at.height;
        // The picture is packed at its own plane width, so the source index uses at.width while
        // the display index uses the display's plane width.
        ASSERT_EQ(plane[y * width + x], inPicture ? picture.planes[p][dy * at.width + dx] : kUntouched)
            << "plane " << p << " at " << x << "," << y;
      }
  }
  EXPECT_TRUE(copied.GuardUntouched());

  // Copy centred into a smaller display: the top-left part that fits.
  Display small(4, 2);
  ASSERT_EQ(Show(picture, twice, small, 2), DisplayResult::CopiedCentred);
  // The source rows are 5 long, so the second row starts at index 5; index 4 is the column cut off
  // by the 4-wide display.
  EXPECT_EQ(small.Plane(0),
            (Samples{picture.planes[0][0], picture.planes[0][1], picture.planes[0][2], picture.planes[0][3],
                     picture.planes[0][5], picture.planes[0][6], picture.planes[0][7], picture.planes[0][8]}));
  EXPECT_TRUE(small.GuardUntouched());
}

TEST_P(DisplayScalerTest, OtherKeysAndUnusableFramesLeaveTheDisplayUntouched) {
  std::mt19937 rng(9);
  const Picture picture = RandomPicture(8, 8, rng);
  // The first two ratios are valid enlargements whose keys are not in kEnlargements: 30 * 5 / 7 is
  // 21 after truncation, and 30 * 1 / 3 is 10. The other three have a zero or negative term.
  const DisplayRatios ratios[] = {Ratios(7, 5, 2, 1),  // key 21 across
                                  Ratios(2, 1, 3, 1),  // key 10 down
                                  Ratios(0, 1, 2, 1), Ratios(2, 0, 2, 1), Ratios(-2, 1, 2, 1)};
  for (const DisplayRatios& r : ratios) {
    Display display(16, 16);
    EXPECT_EQ(Show(picture, r, display), DisplayResult::Untouched) << r.hScale << "/" << r.hRatio;
    EXPECT_EQ(display.Plane(0), Display(16, 16).Plane(0));
  }
  Display display(16, 16);
  // Each broken frame starts from a fresh Frame(), so just one field is wrong at a time.
  DisplayFrame frame = display.Frame();
  frame.planes[2] = nullptr;
  EXPECT_EQ(ShowInDisplayFrame(picture.Source(), Ratios(2, 1, 2, 1), frame, 0), DisplayResult::Untouched);
  frame = display.Frame();
  frame.strides[1] = 7;  // below the chroma width of 8
  EXPECT_EQ(ShowInDisplayFrame(picture.Source(), Ratios(2, 1, 2, 1), frame, 0), DisplayResult::Untouched);
  // An empty picture is refused in copy mode too. The temporary Picture lives until the call has
  // returned, so its plane pointers hold for as long as they are needed.
  EXPECT_EQ(ShowInDisplayFrame(Picture(0, 8).Source(), Ratios(2, 1, 2, 1), display.Frame(), 2),
            DisplayResult::Untouched);
  EXPECT_EQ(display.Plane(0), Display(16, 16).Plane(0));
}

INSTANTIATE_TEST_SUITE_P(Sets, DisplayScalerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Simd" : "Plain"; });

// The forced-set override picks the members; the environment's choice comes back afterwards.
class DisplayScalerSetsTest : public ::testing::Test {
 protected:
  // Runs after a skipped or failed test as well. The override has to be reset first, because the
  // selection that follows depends on it.
  void TearDown() override {
    ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment);
    SelectScalingRoutines();
  }
  static DisplayResult Run(ryxds::SimdMode mode, const Picture& picture, const DisplayRatios& ratios,
                           Display& display) {
    // The override has no effect on routines already chosen, so the selection is repeated after
    // every change of mode.
    ryxds::OverrideSimdSupport(mode);
    SelectScalingRoutines();
    return Show(picture, ratios, display);
  }
};

TEST_F(DisplayScalerSetsTest, PlainAndSimdMembersGiveTheSameDisplayFrame) {
  // The flags are read under the same mode that the SIMD runs below use, so the skip decision
  // matches what those runs will select.
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Auto);
  ryxds::CpuFeatureFlags features;
  ryxds::GetSimdSupport(&features.mmx, &features.sse, &features.sse2);
  if (!ChooseScalingSimd(features)) GTEST_SKIP() << "no SIMD set on this processor";
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> size(1, 45);
  for (int trial = 0; trial < 60; ++trial) {  // every pair of keys, odd sizes, some clipped
    const Picture picture = RandomPicture(size(rng), size(rng), rng);
    // The two indices step through all 25 pairs in 25 trials, so 60 trials visit each pair at
    // least twice. Trial 7 takes 3/2 across and 5/3 down.
    const Enlargement& across = kEnlargements[trial % 5];
    const Enlargement& down = kEnlargements[trial / 5 % 5];
    const DisplayRatios ratios = Ratios(across.scale, across.ratio, down.scale, down.ratio);
    // Drawn independently of the picture's size, so the scaled picture may be centred in one
    // direction and clipped in the other.
    const int displayWidth = size(rng) * 2, displayHeight = size(rng) * 2;
    Display plain(displayWidth, displayHeight), simd(displayWidth, displayHeight);
    ASSERT_EQ(Run(ryxds::SimdMode::Plain, picture, ratios, plain), DisplayResult::Scaled);
    // Confirms that the selection really changed; otherwise the comparison could pass by running
    // the same set twice.
    ASSERT_EQ(ScalingRoutines().HorizontalScale1To2, HorizontalScale1To2_C);
    ASSERT_EQ(Run(ryxds::SimdMode::Auto, picture, ratios, simd), DisplayResult::Scaled);
    ASSERT_EQ(ScalingRoutines().HorizontalScale1To2, HorizontalScale1To2_MMX);
    for (int p = 0; p < 3; ++p)
      ASSERT_EQ(plain.Plane(p), simd.Plane(p)) << "keys " << across.key << "/" << down.key << ", " << picture.width
                                               << "x" << picture.height << ", plane " << p;
    ASSERT_TRUE(simd.GuardUntouched());
  }
}

// Smooth detail, as camera pictures have: resampling should lose little of it.
Picture SmoothPicture(int width, int height) {
  Picture picture(width, height);
  for (int p = 0; p < 3; ++p) {
    // One chroma step spans two luma samples, so doubling the coordinates gives chroma the same
    // detail per picture area. At 160 x 120 the values stay between about 38 and 228, so the
    // conversion to bytes cannot wrap.
    const int w = PlaneSize(width, p), h = PlaneSize(height, p), scale = p == 0 ? 1 : 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        picture.planes[p][y * w + x] = static_cast<std::uint8_t>(
            128 + 60 * std::sin(0.3 * scale * x + 0.5 * p) * std::cos(0.2 * scale * y) + 0.25 * scale * (x - y));
  }
  return picture;
}

// Down with the encoder's resampler, up into a display of the original size.
TEST(DisplayScaler, RoundTripThroughTheEncodersDownscalerStaysClose) {
  // This test has no fixture, and earlier tests may have left another set selected.
  SelectScalingRoutines();
  const int width = 160, height = 120;
  const Picture original = SmoothPicture(width, height);
  struct Case {
    ScalingRatios down;
    double lumaFloor, chromaFloor;  // dB
  };
  const Case cases[] = {{{4, 5, 4, 5}, 45, 34}, {{3, 5, 3, 5}, 37, 29}, {{1, 2, 1, 2}, 35, 28}};
  for (const Case& c : cases) {
    const CodedSize coded = CodedSizeFor(width, height, c.down);
    // Three halves of the luma size equals the three planes together only when both coded sizes
    // are even, since PlaneSize rounds chroma up.
    Samples buffer(static_cast<std::size_t>(coded.width) * coded.height * 3 / 2);
    DownscalePicture(original.Source(), buffer.data(), coded, c.down);
    PlanarSource decoded;
    decoded.width = coded.width;
    decoded.height = coded.height;
    // The planes lie one after another, luma first, and each is packed at its own width, so the
    // running offset finds the next one.
    std::size_t offset = 0;
    for (int p = 0; p < 3; ++p) {
      decoded.planes[p] = buffer.data() + offset;
      decoded.strides[p] = PlaneSize(coded.width, p);
      offset += static_cast<std::size_t>(PlaneSize(coded.width, p)) * PlaneSize(coded.height, p);
    }
    Display display(width, height);
    // The display ratio is the inverse of the encoder's: a picture shrunk by 4/5 is enlarged by
    // 5/4, so denominators are passed as scales and numerators as ratios.
    ASSERT_EQ(ShowInDisplayFrame(decoded,
                                 Ratios(c.down.horizontalDenominator, c.down.horizontalNumerator,
                                        c.down.verticalDenominator, c.down.verticalNumerator),
                                 display.Frame(), 0),
              DisplayResult::Scaled);
    const double luma = test::Psnr(display.Plane(0), original.planes[0]);
    // The worse of the two chroma planes has to reach the floor.
    const double chroma =
        std::min(test::Psnr(display.Plane(1), original.planes[1]), test::Psnr(display.Plane(2), original.planes[2]));
    std::printf("%d/%d: luma %.2f dB, chroma %.2f dB\n", c.down.horizontalNumerator, c.down.horizontalDenominator, luma,
                chroma);
    EXPECT_GE(luma, c.lumaFloor) << c.down.horizontalNumerator << "/" << c.down.horizontalDenominator;
    EXPECT_GE(chroma, c.chromaFloor) << c.down.horizontalNumerator << "/" << c.down.horizontalDenominator;
  }
}

}  // namespace
}  // namespace vp6
