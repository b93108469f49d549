// The conversion filter in a real graph: ffmpeg's test picture as I420 goes through the filter to
// each of its ten outputs and is compared with ffmpeg's conversion of the same picture. The test
// runs once with the processor's set of converters and once with LV_SIMD=plain.
#include <gtest/gtest.h>

#include "VideoGraphKit.h"
#include "media/framework/CreationEntries.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Measured against ffmpeg: packed 4:2:2 41 dB with the plain set (chroma rows repeated) and 48 dB
// with the SIMD set (interpolated), RGB24/RGB32 48 to 50 dB, RGB555/565 43 to 45 dB (5-bit
// channels, another dither). A flipped or swapped output falls far below.
constexpr double kFloor = 38;
constexpr double kRgb16Floor = 30;

struct Output {
  const char* name;
  GUID subtype;
  const char* pixFmt;  // ffmpeg's name of the layout; null for the planar copies
  int bytesPerPixel;
  bool topDown;        // an RGB bitmap proposed with a negative height
};

const Output kOutputs[] = {
    {"YV12", MEDIASUBTYPE_YV12, nullptr, 0, false},     {"IYUV", MEDIASUBTYPE_IYUV, nullptr, 0, false},
    {"I420", MEDIASUBTYPE_I420, nullptr, 0, false},     {"YUY2", MEDIASUBTYPE_YUY2, "yuyv422", 2, false},
    {"UYVY", MEDIASUBTYPE_UYVY, "uyvy422", 2, false},   {"YVYU", MEDIASUBTYPE_YVYU, "yvyu422", 2, false},
    {"RGB24", MEDIASUBTYPE_RGB24, "bgr24", 3, false},   {"RGB32", MEDIASUBTYPE_RGB32, "bgra", 4, false},
    {"RGB555", MEDIASUBTYPE_RGB555, "rgb555le", 2, false}, {"RGB565", MEDIASUBTYPE_RGB565, "rgb565le", 2, false},
    {"RGB32TopDown", MEDIASUBTYPE_RGB32, "bgra", 4, true},
};

bool IsRgb(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB555 ||
         subtype == MEDIASUBTYPE_RGB565;
}

// The channels of 5- and 6-bit words widened to bytes, so that PSNR reads like the others.
Bytes WidenRgb16(const Bytes& words, bool green6) {
  Bytes out;
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    const int word = words[i] | words[i + 1] << 8;
    out.push_back(std::uint8_t((word & 31) * 255 / 31));
    out.push_back(std::uint8_t(green6 ? ((word >> 5) & 63) * 255 / 63 : ((word >> 5) & 31) * 255 / 31));
    out.push_back(std::uint8_t(((word >> (green6 ? 11 : 10)) & 31) * 255 / 31));
  }
  return out;
}

class ConversionFilterGraph : public FilterGraphRun {
 public:
  Bytes Convert(const GUID& inputSubtype, const Bytes& picture, const AM_MEDIA_TYPE* output) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CreateInstance_YUV12Conversion(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    const std::vector<RecordedFrame> frames =
        Run(filter, VideoType(inputSubtype, kWidth, kHeight), {{picture, 0, 400000}}, output, 1);
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? Bytes{} : frames[0].bytes;
  }
};

class EveryOutput : public ConversionFilterGraph, public ::testing::WithParamInterface<Output> {};

TEST_P(EveryOutput, MatchesFfmpegsConversionOfTheSamePicture) {
  const Output& output = GetParam();
  const Bytes i420 = TestPicture(kWidth, kHeight, "yuv420p");
  ASSERT_EQ(i420.size(), size_t(kWidth * kHeight * 3 / 2)) << "ffmpeg made no picture";
  const MediaType type = VideoType(output.subtype, kWidth, output.topDown ? -kHeight : kHeight);
  Bytes ours = Convert(MEDIASUBTYPE_I420, i420, &type);
  EXPECT_EQ(rendered.subtype, output.subtype);

  if (!output.pixFmt) {
    Bytes expected = i420;
    if (output.subtype == MEDIASUBTYPE_YV12) {
      const auto u = expected.begin() + kWidth * kHeight, v = u + kWidth * kHeight / 4;
      std::swap_ranges(u, v, v);
    }
    EXPECT_EQ(ours, expected) << "the planar outputs copy the planes";
    return;
  }
  const int rowBytes = kWidth * output.bytesPerPixel;
  ASSERT_EQ(ours.size(), size_t(rowBytes * kHeight));
  // A bottom-up bitmap holds the picture's last row first.
  if (IsRgb(output.subtype) && !output.topDown) ours = FlipRows(ours, rowBytes, kHeight);
  Bytes theirs = FfmpegConvert(i420, kWidth, kHeight, "yuv420p", output.pixFmt);
  ASSERT_EQ(theirs.size(), ours.size());
  double floor = kFloor;
  if (output.subtype == MEDIASUBTYPE_RGB555 || output.subtype == MEDIASUBTYPE_RGB565) {
    const bool green6 = output.subtype == MEDIASUBTYPE_RGB565;
    ours = WidenRgb16(ours, green6);
    theirs = WidenRgb16(theirs, green6);
    floor = kRgb16Floor;
  }
  if (output.subtype == MEDIASUBTYPE_RGB32) {
    // The fourth byte is not part of the picture.
    for (size_t i = 3; i < ours.size(); i += 4) ours[i] = theirs[i] = 0;
  }
  EXPECT_GT(Psnr(ours.data(), theirs.data(), ours.size()), floor);
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryOutput, ::testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConversionFilterGraph, Yv12InputIsReadWithItsOwnPlaneOrder) {
  const Bytes i420 = TestPicture(kWidth, kHeight, "yuv420p");
  Bytes yv12 = i420;
  const auto u = yv12.begin() + kWidth * kHeight, v = u + kWidth * kHeight / 4;
  std::swap_ranges(u, v, v);
  const MediaType output = VideoType(MEDIASUBTYPE_I420, kWidth, kHeight);
  EXPECT_EQ(Convert(MEDIASUBTYPE_YV12, yv12, &output), i420);
}

TEST_F(ConversionFilterGraph, ZeroLengthSampleDeliversNothing) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateInstance_YUV12Conversion(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
  const Bytes picture(kWidth * kHeight * 3 / 2, 0x80);
  const std::vector<RecordedFrame> frames = Run(filter, VideoType(MEDIASUBTYPE_I420, kWidth, kHeight),
                                                {{Bytes{}, 0, 400000}, {picture, 400000, 800000}}, nullptr, 1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].start, 400000);
  EXPECT_EQ(rendered.subtype, MEDIASUBTYPE_YV12) << "without a proposal, the first agreed offered type";
}

}  // namespace
}  // namespace lvtest
