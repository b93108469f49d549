/*
 * Runs small planar 4:2:0 pictures through the output converters and checks the bytes they write.
 * Convert calls one table entry on a frame and returns the packed rows, which the tests compare
 * with fixed values, with a mirrored run or with another routine's output. The SIMD routines are
 * not expected to equal the plain ones everywhere, so SimdReference rebuilds their exact result
 * from plain calls on single rows or from the colour tables.
 */
#include "media/filters/OutputConverters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ColorTestPictures.h"
#include "media/filters/ColorTables.h"

namespace ryxds {
namespace {

using testing::Fill;
using testing::OutputPicture;
using testing::Planar420;

struct Member {
  const char* name;
  OutputConverter routine;
  int bytesPerPixel;
};

// The order is part of the tests: 0 to 2 are the packed YUV formats, 3 and 4 the 16-bit ones, 5
// and 6 RGB24 and RGB32. kSimdMembers follows the same order, and SimdReference::For picks its
// rule by this index.
const Member kPlainMembers[] = {
    {"Uyvy_C", PlanarToUyvy_C, 2},     {"Yuy2_C", PlanarToYuy2_C, 2},   {"Yvyu_C", PlanarToYvyu_C, 2},
    {"Rgb555_C", PlanarToRgb555_C, 2}, {"Rgb565_C", PlanarToRgb565_C, 2}, {"Rgb24_C", PlanarToRgb24_C, 3},
    {"Rgb32_C", PlanarToRgb32_C, 4},
};
#ifdef LV_COLOR_SIMD
const Member kSimdMembers[] = {
    {"Uyvy_MMX", PlanarToUyvy_MMX, 2},     {"Yuy2_MMX", PlanarToYuy2_MMX, 2},     {"Yvyu_MMX", PlanarToYvyu_MMX, 2},
    {"Rgb555_MMX", PlanarToRgb555_MMX, 2}, {"Rgb565_MMX", PlanarToRgb565_MMX, 2}, {"Rgb24_MMX", PlanarToRgb24_MMX, 3},
    {"Rgb32_MMX", PlanarToRgb32_MMX, 4},
};
#endif

std::vector<std::uint8_t> Convert(const Member& m, const ConversionFrame& f) {
  OutputPicture out(f.width * m.bytesPerPixel, f.height);
  m.routine(out.bytes.data(), out.stride, &f);
  // Cuts the buffer to the picture's rows, so that whole vectors can be compared.
  out.bytes.resize(out.stride * out.height);
  return out.bytes;
}

Planar420 Uniform(int y, int u, int v) {
  Planar420 p(16, 2);
  std::fill(p.y.begin(), p.y.end(), y);
  std::fill(p.u.begin(), p.u.end(), u);
  std::fill(p.v.begin(), p.v.end(), v);
  return p;
}

// Blue, green, red of pixel x of a converted row, widened to 8 bits for the 16-bit formats.
struct Bgr {
  int b, g, r;
};
// Reads the bytes as blue, green, red when a pixel has three or more. Otherwise it joins two
// bytes, low byte first, and widens each field by value x 255 / maximum: a 5-bit 16 gives 4080 /
// 31 = 131.
Bgr PixelAt(const Member& m, const std::vector<std::uint8_t>& row, int x) {
  const std::string name = m.name;
  if (m.bytesPerPixel >= 3) {
    const std::uint8_t* p = row.data() + m.bytesPerPixel * x;
    return {p[0], p[1], p[2]};
  }
  const int w = row[2 * x] | row[2 * x + 1] << 8;
  if (name.starts_with("Rgb555")) {
    return {(w & 31) * 255 / 31, ((w >> 5) & 31) * 255 / 31, ((w >> 10) & 31) * 255 / 31};
  }
  return {(w & 31) * 255 / 31, ((w >> 5) & 63) * 255 / 63, ((w >> 11) & 31) * 255 / 31};
}

class RgbOutputValues : public ::testing::TestWithParam<Member> {};

TEST_P(RgbOutputValues, BlackWhiteAndBlueClip) {
  const Member& m = GetParam();
  struct Case {
    int y, u, v;
    Bgr expected;
  };
  const Case cases[] = {
      {16, 128, 128, {0, 0, 0}},
      {235, 128, 128, {255, 255, 255}},
      {255, 255, 128, {255, 228, 255}},  // blue clips at 255
      {0, 0, 0, {0, 135, 0}},            // every channel clips low except green
  };
  for (const Case& c : cases) {
    const Planar420 p = Uniform(c.y, c.u, c.v);
    const auto out = Convert(m, p.TopDown());
    const std::string name = m.name;
    for (int x = 0; x < 16; ++x) {
      const Bgr got = PixelAt(m, out, x);
      if (m.bytesPerPixel >= 3) {
        EXPECT_EQ(got.b, c.expected.b) << name << " y=" << c.y;
        EXPECT_EQ(got.g, c.expected.g) << name << " y=" << c.y;
        EXPECT_EQ(got.r, c.expected.r) << name << " y=" << c.y;
      } else {  // the 16-bit formats keep only the top bits, after dither
        // From black, level 2 of 31 widens to 510 / 31 = 16 and passes, while level 3 widens to 24
        // and fails.
        EXPECT_NEAR(got.b, c.expected.b, 16) << name << " y=" << c.y;
        EXPECT_NEAR(got.g, c.expected.g, 16) << name << " y=" << c.y;
        EXPECT_NEAR(got.r, c.expected.r, 16) << name << " y=" << c.y;
      }
    }
  }
}

// Indexes 3 to 6 are the RGB members; PixelAt cannot read the packed YUV ones.
INSTANTIATE_TEST_SUITE_P(Plain, RgbOutputValues, ::testing::Values(kPlainMembers[3], kPlainMembers[4], kPlainMembers[5], kPlainMembers[6]),
                         [](const auto& info) { return std::string(info.param.name); });
#ifdef LV_COLOR_SIMD
INSTANTIATE_TEST_SUITE_P(Simd, RgbOutputValues, ::testing::Values(kSimdMembers[3], kSimdMembers[4], kSimdMembers[5], kSimdMembers[6]),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

TEST(Rgb32Output, FourthByteIsZeroInPlainAndClippedLumaInSimd) {
  const Planar420 p = Uniform(235, 128, 128);
  EXPECT_EQ(Convert(kPlainMembers[6], p.TopDown())[3], 0);
#ifdef LV_COLOR_SIMD
  EXPECT_EQ(Convert(kSimdMembers[6], p.TopDown())[3], 255);
#endif
}

TEST(PackedOutput, ByteOrderOfEachFormat) {
  Planar420 p(2, 2);
  p.y = {10, 20, 10, 20};
  p.u = {30};
  p.v = {40};
  // One entry per index of the member tables: U Y V Y, then Y U Y V, then Y V Y U, with u = 30 and
  // v = 40.
  const std::vector<std::uint8_t> expected[] = {{30, 10, 40, 20}, {10, 30, 20, 40}, {10, 40, 20, 30}};
  for (int k = 0; k < 3; ++k) {
    auto out = Convert(kPlainMembers[k], p.TopDown());
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4), expected[k]) << kPlainMembers[k].name;
#ifdef LV_COLOR_SIMD
    out = Convert(kSimdMembers[k], p.TopDown());
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4), expected[k]) << kSimdMembers[k].name;
#endif
  }
}

TEST(PlanarOutput, WritesLumaThenBothChromaPlanesInTheFormatsOrder) {
  Planar420 p(4, 2);
  p.y = {1, 2, 3, 4, 5, 6, 7, 8};
  p.u = {11, 12};
  p.v = {21, 22};
  for (const bool yv12 : {true, false}) {
    ConversionFrame f = p.TopDown();
    OutputPicture out(6, 2);  // stride wider than the picture
    // Has to run before the routine: it sets the chroma output fields of f, which the checks below
    // read as well. This is also why f is made anew in each pass.
    out.PreparePlanar(f);
    (yv12 ? PlanarToYv12_C : PlanarToI420_C)(out.bytes.data(), out.stride, &f);
    EXPECT_EQ(std::vector<std::uint8_t>(out.Row(0), out.Row(0) + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<std::uint8_t>(out.Row(1), out.Row(1) + 4), (std::vector<std::uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(out.Row(0)[4], 0xA5);  // nothing beyond the width
    const std::uint8_t* first = f.outputChromaStart;
    const std::uint8_t* second = first + f.outputChromaPlaneSize;
    // Half the stride times half the height, 3 x 1, so a chroma row has one byte more than the two
    // samples checked below.
    EXPECT_EQ(f.outputChromaPlaneSize, 3);
    EXPECT_EQ(first[0], yv12 ? 21 : 11);
    EXPECT_EQ(first[1], yv12 ? 22 : 12);
    EXPECT_EQ(second[0], yv12 ? 11 : 21);
    EXPECT_EQ(second[1], yv12 ? 12 : 22);
  }
}

// Top-down with negated distances and bottom-up with positive ones give mirrored pictures (the
// 16-bit formats are left out: their dither follows the output row).
TEST(OutputOrientation, BottomUpReadingMirrorsTheOutput) {
  std::vector<Member> members;
  for (int k : {0, 1, 2, 5, 6}) {
    members.push_back(kPlainMembers[k]);
#ifdef LV_COLOR_SIMD
    members.push_back(kSimdMembers[k]);
#endif
  }
  std::mt19937 rng(7);
  Planar420 p(24, 6);
  p.Fill(Fill::Random, rng);
  for (const Member& m : members) {
    const auto down = Convert(m, p.TopDown());
    const auto up = Convert(m, p.BottomUp());
    const int stride = 24 * m.bytesPerPixel;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(0, std::memcmp(down.data() + stride * i, up.data() + stride * (5 - i), stride)) << m.name << " row " << i;
    }
  }
  for (const bool yv12 : {true, false}) {
    const auto routine = yv12 ? PlanarToYv12_C : PlanarToI420_C;
    ConversionFrame down = p.TopDown(), up = p.BottomUp();
    OutputPicture a(24, 6), b(24, 6);
    a.PreparePlanar(down);
    b.PreparePlanar(up);
    routine(a.bytes.data(), 24, &down);
    routine(b.bytes.data(), 24, &up);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(0, std::memcmp(a.Row(i), b.Row(5 - i), 24)) << "luma row " << i;
    }
    for (int j = 0; j < 3; ++j) {
      // A chroma row is 24 / 2 = 12 bytes and the plane has 6 / 2 = 3 rows, so row j pairs with 2
      // - j.
      EXPECT_EQ(0, std::memcmp(down.outputChromaStart + 12 * j, up.outputChromaStart + 12 * (2 - j), 12));
    }
  }
}

#ifdef LV_COLOR_SIMD

// What each SIMD member must give, built from its plain member or from the tables.
class SimdReference {
 public:
  // Plain member run one output row at a time on the chroma row the SIMD member reads.
  static std::vector<std::uint8_t> RowByRow(const Member& plain, const ConversionFrame& f, bool interpolate) {
    std::vector<std::uint8_t> out(f.width * plain.bytesPerPixel * f.height);
    const int samples = (f.width + 1) / 2;
    std::vector<std::uint8_t> u(samples), v(samples);
    for (int i = 0; i < f.height; ++i) {
      ConversionFrame row = f;
      // With a height of 1 the plain member sees just this luma row and the chroma row set below,
      // so the choice of chroma is made here and not in the routine.
      row.height = 1;
      row.y = colorrows::RowAt(f.y, f.lumaStride, i);
      if (interpolate) {
        Interpolate(f.u, f, i, u.data());
        Interpolate(f.v, f, i, v.data());
        row.u = u.data();
        row.v = v.data();
      } else {
        row.u = colorrows::RowAt(f.u, f.chromaStride, colorrows::SimdChromaRow(i, f.height));
        row.v = colorrows::RowAt(f.v, f.chromaStride, colorrows::SimdChromaRow(i, f.height));
      }
      // A stride of 0 is enough because one row is written per call; the output pointer does the
      // stepping.
      plain.routine(out.data() + f.width * plain.bytesPerPixel * i, 0, &row);
    }
    return out;
  }

  // RGB555/565: clip first, then add the dither of row (height - i) mod 4 with saturation.
  static std::vector<std::uint8_t> Dithered(const ConversionFrame& f, bool is565) {
    const YuvToRgbTables& t = GetColorTables().yuvToRgb;
    std::vector<std::uint8_t> out(f.width * 2 * f.height);
    for (int i = 0; i < f.height; ++i) {
      const std::uint8_t* y = colorrows::RowAt(f.y, f.lumaStride, i);
      const int c = colorrows::SimdChromaRow(i, f.height);
      const std::uint8_t* u = colorrows::RowAt(f.u, f.chromaStride, c);
      const std::uint8_t* v = colorrows::RowAt(f.v, f.chromaStride, c);
      for (int x = 0; x < f.width; ++x) {
        // The dither row counts down as i goes up: with height 6, row 0 uses 6 & 3 = 2 and row 1
        // uses 5 & 3 = 1.
        const int d = colorrows::kDither[(f.height - i) & 3][x & 3];
        const int l = t.yl[y[x]], cu = u[x / 2], cv = v[x / 2];
        // The order matters for dark values: -20 with d = 4 gives 0 + 4 = 4 here, but adding first
        // would give -16 and then 0. The upper limit keeps 255 + d from spilling into the next
        // field of the word.
        const auto ch = [d](int s) { return std::min(std::clamp(s, 0, 255) + d, 255); };
        const int r = ch(l + t.vr[cv]), g = ch(l - t.ug[cu] - t.vg[cv]), b = ch(l + t.ub[cu]);
        const int w = is565 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3 : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        out[(f.width * i + x) * 2] = static_cast<std::uint8_t>(w);
        out[(f.width * i + x) * 2 + 1] = static_cast<std::uint8_t>(w >> 8);
      }
    }
    return out;
  }

  // Maps a member index to the rule its SIMD routine has to meet: interpolated chroma for the
  // packed formats, table arithmetic with dither for the 16-bit ones, and plain rows on the chroma
  // row chosen by SimdChromaRow for RGB24 and RGB32.
  static std::vector<std::uint8_t> For(int k, const ConversionFrame& f) {
    switch (k) {
      case 0:
      case 1:
      case 2:
        return RowByRow(kPlainMembers[k], f, true);
      case 3:
      case 4:
        return Dithered(f, k == 4);
      case 5:
        return RowByRow(kPlainMembers[k], f, false);
      default: {
        auto out = RowByRow(kPlainMembers[k], f, false);
        const YuvToRgbTables& t = GetColorTables().yuvToRgb;
        for (int i = 0; i < f.height; ++i) {
          for (int x = 0; x < f.width; ++x) {
            out[(f.width * i + x) * 4 + 3] =
                static_cast<std::uint8_t>(std::clamp<int>(t.yl[colorrows::RowAt(f.y, f.lumaStride, i)[x]], 0, 255));
          }
        }
        return out;
      }
    }
  }

 private:
  // Weights the chroma row r / 2 by 3 and a neighbour by 1; the neighbour is the next row for odd
  // r and the previous one for even r. For r = 3, samples 100 in row 1 and 60 in row 2 give (300 +
  // 60 + 2) >> 2 = 90. The first and last output rows take their chroma unchanged: at height 6,
  // rows 0 and 5 would otherwise reach for chroma rows -1 and 3, outside the plane.
  static void Interpolate(const std::uint8_t* plane, const ConversionFrame& f, int r, std::uint8_t* row) {
    const int k = r / 2;
    const std::uint8_t* near = colorrows::RowAt(plane, f.chromaStride, k);
    const bool edge = r == 0 || r == f.height - 1;
    const std::uint8_t* other = colorrows::RowAt(plane, f.chromaStride, edge ? k : (r & 1) ? k + 1 : k - 1);
    for (int x = 0; x < (f.width + 1) / 2; ++x) {
      row[x] = edge ? near[x] : static_cast<std::uint8_t>((3 * near[x] + other[x] + 2) >> 2);
    }
  }
};

TEST(SimdOutputConverters, MatchTheirDefinitionOnRandomAndExtremeInput) {
  for (const auto& size : testing::kOddAndEvenSizes) {
    for (int seed = 0; seed < 24; ++seed) {
      // Seeds 0 to 15 are random, 16 to 19 extremes, 20 and 21 zero, 22 and 23 full.
      const Fill fill = seed < 16 ? Fill::Random : seed < 20 ? Fill::Extremes : seed < 22 ? Fill::Zero : Fill::Full;
      std::mt19937 rng(seed);
      Planar420 p(size[0], size[1]);
      p.Fill(fill, rng);
      for (int k = 0; k < 7; ++k) {
        for (const ConversionFrame& f : {p.TopDown(), p.BottomUp()}) {
          ASSERT_EQ(Convert(kSimdMembers[k], f), SimdReference::For(k, f))
              << kSimdMembers[k].name << " " << size[0] << "x" << size[1] << " seed " << seed;
        }
      }
    }
  }
}

TEST(SimdOutputConverters, EqualThePlainMembersForEvenHeights) {
  std::mt19937 rng(3);
  Planar420 p(40, 8);
  p.Fill(Fill::Random, rng);
  // RGB24 and RGB32 are the members whose reference is the plain routine without interpolated
  // chroma.
  for (int k : {5, 6}) {
    auto plain = Convert(kPlainMembers[k], p.TopDown());
    auto simd = Convert(kSimdMembers[k], p.TopDown());
    if (k == 6) {
      // The fourth bytes differ by design, zero against clipped luma, so both are cleared before
      // comparing.
      for (std::size_t i = 3; i < simd.size(); i += 4) simd[i] = plain[i] = 0;
    }
    EXPECT_EQ(simd, plain) << kSimdMembers[k].name;
  }
}

// Every luma value with every chroma pair, so the SIMD arithmetic meets every table entry.
TEST(SimdOutputConverters, AgreeOnEveryYuvCombination) {
  Planar420 p(512, 512);
  for (int i = 0; i < 512; ++i) {
    for (int x = 0; x < 512; ++x) p.y[512 * i + x] = static_cast<std::uint8_t>(x + i);
  }
  for (int j = 0; j < 256; ++j) {
    for (int c = 0; c < 256; ++c) {
      // The chroma planes are 256 x 256 here, so u = c and v = j give each pair of chroma values
      // exactly once.
      p.u[256 * j + c] = static_cast<std::uint8_t>(c);
      p.v[256 * j + c] = static_cast<std::uint8_t>(j);
    }
  }
  EXPECT_EQ(Convert(kSimdMembers[5], p.TopDown()), Convert(kPlainMembers[5], p.TopDown()));
}

#endif  // LV_COLOR_SIMD

}  // namespace
}  // namespace ryxds
