// Sanity of the matrices: our conversions against libswscale's on a smooth picture. The two differ
// in rounding, dither and chroma siting, so agreement is measured as PSNR above a floor.
#include <gtest/gtest.h>

#include <cmath>

#include "ColorTestPictures.h"
#include "SwsReference.h"

namespace ryxds::testing {
namespace {

// Both sides are even, so halving them for 4:2:0 chroma loses nothing: 76800 luma samples and 160
// x 120 = 19200 for each chroma plane.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Floors in dB. Measured at this size: planar copies identical; packed 4:2:2 52 (plain) and 54
// (SIMD, interpolated chroma); RGB24/RGB32 46; RGB555/RGB565 35 (5-bit channels, different dither);
// the input kernels 50 to 60.
constexpr double kPlanarFloor = 99;
// 40 dB is a mean squared error of 65025 / 10^4, about 6.5, or roughly 2.5 steps of 255 per
// sample.
constexpr double kFloor = 40;
// 30 dB allows a root mean square error of about 8, close to one step of a 5-bit channel (255 /
// 31).
constexpr double kRgb16Floor = 30;

// Gathers squared differences over as many Add calls as the caller makes; one object covers all
// the planes or channels of a picture, so a single PSNR judges the whole.
struct Error {
  double squared = 0;
  long count = 0;
  void Add(int a, int b) {
    squared += double(a - b) * (a - b);
    ++count;
  }
  // Identical data gives 100 rather than a division by zero. If every sample were off by one,
  // squared would equal count and the result would be 48.1 dB.
  double Psnr() const { return squared == 0 ? 100 : 10 * std::log10(255.0 * 255.0 * count / squared); }
};

// Compares two outputs of one layout sample by sample (channels widened for the 16-bit RGB layouts).
void Compare(const OutputConversion& c, const std::uint8_t* ours, const std::uint8_t* theirs, int pixels, Error& e) {
  // The picture is walked as one run of pixels, which works because the caller's stride has no
  // padding.
  for (int x = 0; x < pixels; ++x) {
    if (c.code == kColorRGB555 || c.code == kColorRGB565) {
      // The 16-bit pixels are stored low byte first.
      const int a = ours[2 * x] | ours[2 * x + 1] << 8, b = theirs[2 * x] | theirs[2 * x + 1] << 8;
      const int greenBits = c.code == kColorRGB565 ? 6 : 5;
      // RGB565 puts its channels at bits 0, 5 and 11, RGB555 at 0, 5 and 10.
      const int shifts[3] = {0, 5, 5 + greenBits};
      const int bits[3] = {5, greenBits, 5};
      for (int k = 0; k < 3; ++k) {
        const int max = (1 << bits[k]) - 1;
        // Scaling to 0..255 makes errors of 5-bit and 6-bit channels comparable and matches the
        // peak of 255 in Psnr: 31 becomes 255 and 16 becomes 131.
        e.Add(((a >> shifts[k]) & max) * 255 / max, ((b >> shifts[k]) & max) * 255 / max);
      }
    } else if (c.code == kColorRGB32) {
      for (int k = 0; k < 3; ++k) e.Add(ours[4 * x + k], theirs[4 * x + k]);  // the fourth byte is ignored
    } else {
      for (int k = 0; k < c.bytesPerPixel; ++k) e.Add(ours[c.bytesPerPixel * x + k], theirs[c.bytesPerPixel * x + k]);
    }
  }
}

class OutputAgreement : public ::testing::TestWithParam<OutputConversion> {};

// libswscale converts the picture once, then the plain member and any separate SIMD member are
// each measured against that result.
TEST_P(OutputAgreement, PsnrAgainstSwscaleAboveTheFloor) {
  const OutputConversion& c = GetParam();
  Planar420 source(kWidth, kHeight);
  source.FillSmooth();
  const int cw = source.ChromaWidth();

  const std::uint8_t* in[4] = {source.y.data(), source.u.data(), source.v.data(), nullptr};
  const int inStride[4] = {kWidth, cw, cw, 0};
  const bool planar = c.bytesPerPixel == 0;
  const int stride = planar ? kWidth : kWidth * c.bytesPerPixel;
  // Twice the luma or packed size is more than any layout here needs; planar 4:2:0 takes one and a
  // half times the luma.
  std::vector<std::uint8_t> theirs(stride * kHeight * 2);
  std::uint8_t* out[4] = {theirs.data(), theirs.data() + kWidth * kHeight,
                          theirs.data() + kWidth * kHeight + cw * (kHeight / 2), nullptr};
  // A packed layout uses the first plane alone, so the other strides are 0.
  const int outStride[4] = {stride, planar ? cw : 0, planar ? cw : 0, 0};
  SwsConverter(kWidth, kHeight, AV_PIX_FMT_YUV420P, c.swsFormat).Run(in, inStride, out, outStride);

  std::vector<OutputConverter> members = {c.plain};
  // A layout without a SIMD member repeats the plain one in this field, and running it again would
  // test nothing new.
  if (c.simd != c.plain) members.push_back(c.simd);
  for (const OutputConverter member : members) {
    // Frame and output buffer are made anew for each member, so neither the chroma settings nor
    // the pixels of one run can help the next one pass.
    ConversionFrame f = source.TopDown();
    std::vector<std::uint8_t> ours(stride * kHeight * 2);
    if (planar) {
      // Chroma follows luma directly, which gives our buffer the same plane offsets as
      // libswscale's.
      f.outputChromaStart = ours.data() + kWidth * kHeight;
      f.outputChromaPlaneSize = cw * ((kHeight + 1) / 2);
    }
    member(ours.data(), stride, &f);
    Error e;
    if (planar) {
      // YV12 holds V before U; libswscale's planar layout U before V.
      const int luma = kWidth * kHeight, chroma = cw * (kHeight / 2);
      const bool swap = c.code == kColorYV12;
      for (int i = 0; i < luma; ++i) e.Add(ours[i], theirs[i]);
      for (int i = 0; i < chroma; ++i) {
        // With YV12 the first chroma plane of ours, at 76800, is compared with the second of
        // theirs, at 96000, and the other way round on the next line.
        e.Add(ours[luma + i], theirs[luma + (swap ? chroma : 0) + i]);
        e.Add(ours[luma + chroma + i], theirs[luma + (swap ? 0 : chroma) + i]);
      }
    } else {
      Compare(c, ours.data(), theirs.data(), kWidth * kHeight, e);
    }
    const bool rgb16 = c.code == kColorRGB555 || c.code == kColorRGB565;
    // The planar floor accepts nothing but identical bytes: one sample of 115200 off by one
    // already gives 98.75 dB, below 99.
    EXPECT_GT(e.Psnr(), planar ? kPlanarFloor : rgb16 ? kRgb16Floor : kFloor)
        << c.name << (member == c.plain ? " plain" : " SIMD");
  }
}

// The layout name becomes the test name suffix, so it has to be unique and limited to characters
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Formats, OutputAgreement, ::testing::ValuesIn(OutputConversions()),
                         [](const auto& info) { return std::string(info.param.name); });

class InputAgreement : public ::testing::TestWithParam<InputConversion> {};

// The reverse direction: one packed picture goes through libswscale and through both kernels, and
// the three planes are compared together.
TEST_P(InputAgreement, PsnrAgainstSwscaleAboveTheFloor) {
  const InputConversion& c = GetParam();
  // Rows are rounded up to whole 4-byte units, as in a Windows bitmap. At this width nothing is
  // added: 3 bytes per pixel give 960, 2 give 640.
  const int stride = (c.bytesPerPixel * 8 * kWidth + 31) / 32 * 4;
  const std::vector<std::uint8_t> source = SmoothPacked(c, kWidth, kHeight, stride);
  const int luma = kWidth * kHeight, chroma = (kWidth / 2) * (kHeight / 2);

  std::vector<std::uint8_t> theirs(luma + 2 * chroma);
  const std::uint8_t* in[4] = {source.data(), nullptr, nullptr, nullptr};
  const int inStride[4] = {stride, 0, 0, 0};
  std::uint8_t* out[4] = {theirs.data(), theirs.data() + luma, theirs.data() + luma + chroma, nullptr};
  const int outStride[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
  SwsConverter(kWidth, kHeight, c.swsFormat, AV_PIX_FMT_YUV420P).Run(in, inStride, out, outStride);

  for (const InputKernel member : {c.plain, c.simd}) {
    std::vector<std::uint8_t> ours(luma + 2 * chroma);
    member(source.data(), kWidth, kHeight, ours.data(), ours.data() + luma, ours.data() + luma + chroma, stride, kWidth);
    Error e;
    // Both buffers hold Y and then two chroma planes of equal size at the same offsets, so a plain
    // byte walk compares like with like; luma makes up two thirds of the samples.
    for (std::size_t i = 0; i < ours.size(); ++i) e.Add(ours[i], theirs[i]);
    EXPECT_GT(e.Psnr(), kFloor) << c.name << (member == c.plain ? " plain" : " SIMD");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, InputAgreement, ::testing::ValuesIn(InputConversions()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ryxds::testing
