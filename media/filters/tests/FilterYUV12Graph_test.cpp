// The YV12 filter in a real graph: ffmpeg's test picture in each capture format goes through the
// filter to each planar 4:2:0 layout and is compared, plane by plane, with ffmpeg's own
// conversion of the same picture to yuv420p.
#include <gtest/gtest.h>

#include "VideoGraphKit.h"
#include "media/filters/CpuFeatures.h"
#include "media/framework/CreationEntries.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

// Measured: luma 49 to 77 dB (identical for the packed inputs), chroma 43 to 63 dB on testsrc2's
// hard colour edges. A swapped, flipped or shifted plane falls far below 20 dB.
constexpr double kFloor = 40;

struct Input {
  const char* pixFmt;
  GUID subtype;
  int bytesPerPixel;
  bool bottomUp;  // fed as a bottom-up bitmap (rows reversed, positive height)
};

const Input kInputs[] = {
    {"bgr24", MEDIASUBTYPE_RGB24, 3, true},    {"bgra", MEDIASUBTYPE_RGB32, 4, false},
    {"yuyv422", MEDIASUBTYPE_YUY2, 2, false},  {"uyvy422", MEDIASUBTYPE_UYVY, 2, false},
    {"yvyu422", MEDIASUBTYPE_YVYU, 2, false},
};

struct Planes {
  const std::uint8_t *y, *u, *v;
};

// U first for I420 and IYUV, V first for YV12.
Planes PlanesOf(const Bytes& frame, const GUID& subtype, int width, int height) {
  const std::uint8_t* first = frame.data() + width * height;
  const std::uint8_t* second = first + width * height / 4;
  if (subtype == MEDIASUBTYPE_YV12) return {frame.data(), second, first};
  return {frame.data(), first, second};
}

class YV12FilterGraph : public FilterGraphRun {
 public:
  ~YV12FilterGraph() override { ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment); }

  // One picture through the filter; the single rendered frame.
  Bytes Convert(const Input& input, const Bytes& picture, int width, int height, const GUID& output) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CreateInstance_YUV12(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    const MediaType type = VideoType(input.subtype, width, input.bottomUp ? height : -height);
    const Bytes bytes = input.bottomUp ? FlipRows(picture, width * input.bytesPerPixel, height) : picture;
    const MediaType outputType = VideoType(output, width, height);
    const std::vector<RecordedFrame> frames = Run(filter, type, {{bytes, 0, 400000}}, &outputType, 1);
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? Bytes{} : frames[0].bytes;
  }
};

struct Size {
  int width, height;
};

class Pictures : public YV12FilterGraph, public ::testing::WithParamInterface<Size> {};

TEST_P(Pictures, EveryInputToEveryPlanarLayoutMatchesFfmpeg) {
  const auto [width, height] = GetParam();
  for (const Input& input : kInputs) {
    const Bytes picture = TestPicture(width, height, input.pixFmt);
    ASSERT_EQ(picture.size(), size_t(width * height * input.bytesPerPixel)) << "ffmpeg made no picture";
    const Bytes reference = FfmpegConvert(picture, width, height, input.pixFmt, "yuv420p");
    ASSERT_EQ(reference.size(), size_t(width * height * 3 / 2));
    const Planes theirs = PlanesOf(reference, MEDIASUBTYPE_I420, width, height);
    for (const GUID& output : {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV}) {
      SCOPED_TRACE(std::string(input.pixFmt) + " to " + (output == MEDIASUBTYPE_YV12 ? "YV12" : "I420/IYUV"));
      const Bytes frame = Convert(input, picture, width, height, output);
      ASSERT_EQ(frame.size(), reference.size()) << "the output is one planar picture";
      const Planes ours = PlanesOf(frame, output, width, height);
      EXPECT_GT(Psnr(ours.y, theirs.y, size_t(width * height)), kFloor);
      EXPECT_GT(Psnr(ours.u, theirs.u, size_t(width * height / 4)), kFloor);
      EXPECT_GT(Psnr(ours.v, theirs.v, size_t(width * height / 4)), kFloor);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Pictures, ::testing::Values(Size{320, 240}, Size{1280, 720}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(YV12FilterGraph, BottomUpRgb24GivesTheUprightPictureOfTopDownRgb32) {
  const Bytes rgb24 = TestPicture(320, 240, "bgr24"), rgb32 = TestPicture(320, 240, "bgra");
  const Bytes fromRgb24 = Convert(kInputs[0], rgb24, 320, 240, MEDIASUBTYPE_YV12);
  const Bytes fromRgb32 = Convert(kInputs[1], rgb32, 320, 240, MEDIASUBTYPE_YV12);
  ASSERT_FALSE(fromRgb24.empty());
  EXPECT_EQ(fromRgb24, fromRgb32);
}

TEST_F(YV12FilterGraph, YvyuGivesExactlyTheYuy2Result) {
  // The same picture: ffmpeg's own YVYU of testsrc2 rounds differently.
  const Bytes yuy2 = TestPicture(320, 240, "yuyv422");
  Bytes yvyu = yuy2;
  for (size_t i = 0; i + 3 < yvyu.size(); i += 4) std::swap(yvyu[i + 1], yvyu[i + 3]);
  for (const GUID& output : {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420}) {
    const Bytes fromYuy2 = Convert(kInputs[2], yuy2, 320, 240, output);
    ASSERT_FALSE(fromYuy2.empty());
    EXPECT_EQ(Convert(kInputs[4], yvyu, 320, 240, output), fromYuy2);
  }
}

// A width that is not a multiple of the SIMD step: every column is converted, in both sets.
TEST_F(YV12FilterGraph, PackedInput36PixelsWideConvertsAllColumns) {
  constexpr int kWidth = 36, kHeight = 24;
  struct Layout {
    int input;       // index into kInputs
    int y0, u, v;    // byte offsets in a pixel pair (Y1 is y0 + 2)
  };
  for (const Layout layout : {Layout{2, 0, 1, 3}, Layout{3, 1, 0, 2}, Layout{4, 0, 3, 1}}) {
    for (const ryxds::SimdMode mode : {ryxds::SimdMode::Plain, ryxds::SimdMode::Auto}) {
      const Input& input = kInputs[layout.input];
      SCOPED_TRACE(std::string(input.pixFmt) + (mode == ryxds::SimdMode::Plain ? " plain" : " SIMD"));
      ryxds::OverrideSimdSupport(mode);
      const Bytes picture = TestPicture(kWidth, kHeight, input.pixFmt);
      ASSERT_EQ(picture.size(), size_t(kWidth * kHeight * 2));
      const Bytes frame = Convert(input, picture, kWidth, kHeight, MEDIASUBTYPE_I420);
      ASSERT_EQ(frame.size(), size_t(kWidth * kHeight * 3 / 2));
      const Planes ours = PlanesOf(frame, MEDIASUBTYPE_I420, kWidth, kHeight);
      const auto at = [&](int row, int pair, int offset) { return picture[size_t(row * kWidth * 2 + pair * 4 + offset)]; };
      for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x)
          ASSERT_EQ(ours.y[row * kWidth + x], at(row, x / 2, layout.y0 + 2 * (x % 2))) << "row " << row << " x " << x;
      }
      for (int row = 0; row < kHeight / 2; ++row) {
        for (int pair = 0; pair < kWidth / 2; ++pair) {
          const int i = row * kWidth / 2 + pair;
          ASSERT_EQ(ours.u[i], (at(2 * row, pair, layout.u) + at(2 * row + 1, pair, layout.u)) >> 1) << "U " << i;
          ASSERT_EQ(ours.v[i], (at(2 * row, pair, layout.v) + at(2 * row + 1, pair, layout.v)) >> 1) << "V " << i;
        }
      }
    }
  }
}

// A sample without data still gives a whole picture; times pass through.
TEST_F(YV12FilterGraph, ZeroLengthSampleIsConvertedAndTimesPassThrough) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateInstance_YUV12(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
  const MediaType type = VideoType(MEDIASUBTYPE_YUY2, 64, 48);
  const Bytes picture(64 * 48 * 2, 0x80);
  const std::vector<RecordedFrame> frames =
      Run(filter, type, {{Bytes{}, 1000, 2000}, {picture, 123456, 523456}}, nullptr, 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes.size(), size_t(64 * 48 * 3 / 2));
  EXPECT_EQ(frames[0].start, 1000);
  EXPECT_EQ(frames[1].start, 123456);
  EXPECT_EQ(frames[1].bytes, Bytes(64 * 48 * 3 / 2, 0x80));
  EXPECT_EQ(rendered.subtype, MEDIASUBTYPE_YV12) << "without a proposal, the output-subtype setting";
}

}  // namespace
}  // namespace lvtest
