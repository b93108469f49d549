// A 1280x720 frame of ffmpeg's test picture resized to three stream sizes in one bundle, each
// picture compared plane by plane with ffmpeg's bicubic scale of the same frame, and with the
// scaler run on one thread.
#include <gtest/gtest.h>

#include <algorithm>

#include "ResizeTestKit.h"
#include "media/filters/ResizeScaler.h"

namespace lvtest {
namespace {

// The kernel is ffmpeg's cubic family, but sample positions start at the first pixel rather than
// at pixel centres and nothing rounds, so the agreement is a few dB short of exact. The floors
// sit 1.5 dB below what this build measured: a swapped plane gives 7 dB, a picture one source row
// off 31.5 to 33.5 dB in luma, below each floor.
struct Floor {
  SIZE size;
  double luma, chroma;
};
const Floor kFloors[] = {{{640, 360}, 36.0, 30.5}, {{480, 270}, 35.0, 27.5}, {{320, 180}, 32.0, 25.0}};

TEST_F(ResizeRig, StreamSizesAgreeWithFfmpegsBicubicScale) {
  constexpr int kWidth = 1280, kHeight = 720;
  const Bytes frame = TestPicture(kWidth, kHeight, "yuv420p");
  ASSERT_EQ(frame.size(), std::size_t(kWidth * kHeight * 3 / 2)) << "ffmpeg made no picture";
  std::vector<SIZE> sizes;
  for (const Floor& floor : kFloors) sizes.push_back(floor.size);
  Configure(3, sizes);
  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), {{frame, 0, 400000}});
  ASSERT_EQ(ConnectSink(false), S_OK);
  // All eight threads even on a busy machine.
  ryxds::SetResizeDynamicThreads(false);
  const std::vector<Bundle> bundles = RunFor(1);
  ryxds::SetResizeDynamicThreads(true);
  ASSERT_EQ(bundles.size(), 1u);
  ASSERT_EQ(bundles[0].count, 3);

  ryxds::SetResizeThreadLimit(1);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int w = sizes[i].cx, h = sizes[i].cy;
    const Bytes& ours = bundles[0].pictures[i].bytes;
    ASSERT_EQ(ours.size(), std::size_t(w * h * 3 / 2));
    const Bytes theirs = FfmpegConvert(frame, kWidth, kHeight, "yuv420p", "yuv420p",
                                       "scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=bicubic");
    ASSERT_EQ(theirs.size(), ours.size());
    const std::size_t luma = std::size_t(w) * h, chroma = luma / 4;
    const double y = Psnr(ours.data(), theirs.data(), luma);
    const double u = Psnr(ours.data() + luma, theirs.data() + luma, chroma);
    const double v = Psnr(ours.data() + luma + chroma, theirs.data() + luma + chroma, chroma);
    std::printf("%dx%d: PSNR Y %.2f U %.2f V %.2f dB\n", w, h, y, u, v);
    EXPECT_GE(y, kFloors[i].luma) << w << "x" << h;
    EXPECT_GE(std::min(u, v), kFloors[i].chroma) << w << "x" << h;

    // The filter ran on up to eight threads; one thread gives the same bytes.
    Bytes single(ours.size());
    for (const auto& [from, to, sw, sh, dw, dh] :
         {std::tuple{std::size_t(0), std::size_t(0), kWidth, kHeight, w, h},
          std::tuple{std::size_t(kWidth * kHeight), luma, kWidth / 2, kHeight / 2, w / 2, h / 2},
          std::tuple{std::size_t(kWidth * kHeight * 5 / 4), luma + chroma, kWidth / 2, kHeight / 2, w / 2, h / 2}}) {
      ryxds::ResizeScaler* scaler = nullptr;
      ASSERT_EQ(ryxds::CreateResizeScaler(2, sw, sh, dw, dh, &scaler), ryxds::kScalerOk);
      ryxds::RunResizeScaler(scaler, frame.data() + from, single.data() + to, sw, dw);
      ryxds::DestroyResizeScaler(scaler);
    }
    EXPECT_EQ(single, ours) << w << "x" << h;
  }
  ryxds::SetResizeThreadLimit(ryxds::ResizeScaler::kContexts);
}

}  // namespace
}  // namespace lvtest
