#include "codecs/vp6/MacroblockCoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "codecs/vp6/BlockPredictor.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6::test {
namespace {

TEST(MacroblockCoder, FourVectorChromaRoundsTheMeanHalfAwayFromZero) {
  struct Case {
    int x[4];
    int chroma;
  };
  const Case cases[] = {{{-1, -1, 0, 0}, -1}, {{1, 1, 0, 0}, 1},   {{1, 1, 1, 0}, 1},  {{-1, -1, -1, 0}, -1},
                        {{-1, 0, 0, 0}, 0},   {{-6, 0, 0, 0}, -2}, {{5, 5, 5, 5}, 5}, {{-3, -3, 0, 0}, -2}};
  for (const auto& c : cases) {
    MotionVector luma[4];
    for (int b = 0; b < 4; ++b) luma[b] = {static_cast<std::int16_t>(c.x[b]), static_cast<std::int16_t>(-c.x[b])};
    const MotionVector chroma = FourVectorChroma(luma);
    EXPECT_EQ(chroma.x, c.chroma) << c.x[0] << " " << c.x[1] << " " << c.x[2] << " " << c.x[3];
    EXPECT_EQ(chroma.y, -c.chroma);
  }
}

Picture Noise(int width, int height, int seed) {
  Picture p{width, height, {}, {}, {}};
  std::srand(seed);
  for (int i = 0; i < width * height; ++i) p.y.push_back(static_cast<std::uint8_t>(std::rand()));
  for (int i = 0; i < width * height / 4; ++i) {
    p.u.push_back(static_cast<std::uint8_t>(std::rand()));
    p.v.push_back(static_cast<std::uint8_t>(std::rand()));
  }
  return p;
}

// With the prediction edge filter on, a golden no-vector macroblock whose source equals the golden
// frame reconstructs the golden pixels exactly: nothing smooths its reference.
TEST(MacroblockCoder, GoldenNoVectorReconstructsTheGoldenFrameUnfiltered) {
  StreamContexts contexts;
  StartStreams(contexts, {64, 48, 1, 1, false, 8, 3, false, false});
  StreamState& stream = *contexts.First(0).state;
  FrameHeaderFields& header = stream.bitstream.header;
  StandInQuantizerControl control;
  header.keyFrame = true;
  header.quantizerIndex = 10;  // coarse: blocky edges the filter would smooth
  const Picture first = Noise(64, 48, 1);
  HandOverPicture(contexts, AsPlanar(first));
  EncodeFrames(contexts, control);
  const Picture golden = FramePicture(stream.golden);

  header.keyFrame = false;
  header.loopFilter = true;
  header.filter.mode = 1;
  WriteTestModes(stream.bitstream.grid, TestModes::kNoVector, 1);
  const Picture second = Noise(64, 48, 2);
  HandOverPicture(contexts, AsPlanar(second));
  EncodeFrames(contexts, control);
  ASSERT_FALSE(FramePicture(stream.last) == golden);

  for (int row = kGridBorder; row < stream.bitstream.grid.rows - kGridBorder; ++row)
    for (int column = kGridBorder; column < stream.bitstream.grid.columns - kGridBorder; ++column)
      WriteMacroblockMode(stream.bitstream.grid, row, column, kGoldenNoVector, {});
  HandOverPicture(contexts, AsPlanar(golden));
  EncodeFrames(contexts, control);
  EXPECT_TRUE(FramePicture(stream.last) == golden);
}

// Advanced profile, automatic filter mode, maximum vector length 1 (components up to 4 quarter
// pels take bicubic taps).
TEST(MacroblockCoder, AutomaticFilterTakesBilinearTapsBeyondTheVectorLimit) {
  InitializeCodec();
  const Picture reference = Noise(32, 32, 3);
  const std::uint8_t* block = reference.y.data() + 12 * 32 + 12;
  PredictionFilterSettings automatic;
  automatic.advancedProfile = true;
  automatic.filterMode = 2;
  automatic.maxVectorLength = 1;
  automatic.filterSelection = 3;
  PredictionFilterSettings bilinear = automatic;
  bilinear.filterMode = 0;
  PredictionFilterSettings bicubic = automatic;
  bicubic.filterMode = 1;
  auto predict = [&](const PredictionFilterSettings& settings, int x) {
    std::array<std::int16_t, 64> out{};
    PredictBlockFiltered(settings, {block, 32, x, 0, true}, out.data());
    return out;
  };
  EXPECT_EQ(predict(automatic, 5), predict(bilinear, 5));
  EXPECT_EQ(predict(automatic, 3), predict(bicubic, 3));
  EXPECT_NE(predict(bicubic, 3), predict(bilinear, 3));
}

}  // namespace
}  // namespace vp6::test
