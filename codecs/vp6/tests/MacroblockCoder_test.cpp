/*
 * Checks macroblock coding mostly from the outside: a test sets the frame header and the mode
 * grid, hands over a picture, encodes it and compares the reconstructed frame with the expected
 * picture. Frames build on each other, so a key frame comes first and supplies the references for
 * the inter frames after it. The chroma vector averaging and the block prediction are called
 * directly instead.
 */
#include "codecs/vp6/MacroblockCoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "codecs/vp6/BlockPredictor.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6::test {
namespace {

// The sum is divided by 4 with halves rounded away from zero: -2 / 4 = -0.5 gives -1, -1 / 4 gives
// 0, and -6 / 4 = -1.5 gives -2. The y components are the negated x, so each row tests both signs.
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

// The chroma planes have half the width and height, hence a quarter of the samples each. Seeding
// on every call makes a picture depend on its size and seed, not on earlier calls.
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
  // Last and golden have to differ by now, or a prediction from the wrong reference would pass the
  // final check unnoticed.
  ASSERT_FALSE(FramePicture(stream.last) == golden);

  for (int row = kGridBorder; row < stream.bitstream.grid.rows - kGridBorder; ++row)
    for (int column = kGridBorder; column < stream.bitstream.grid.columns - kGridBorder; ++column)
      WriteMacroblockMode(stream.bitstream.grid, row, column, kGoldenNoVector, {});
  // With the golden frame as source, the residual is zero as long as the prediction is that frame
  // unfiltered. Smoothing would leave a residual that so coarse a quantizer cannot be expected to
  // restore exactly.
  HandOverPicture(contexts, AsPlanar(golden));
  EncodeFrames(contexts, control);
  EXPECT_TRUE(FramePicture(stream.last) == golden);
}

// No-vector macroblocks against the last frame, serial and in slices: where nothing changed the
// block is the last frame's (copied, no transform), and a block only brightened by a flat amount
// (a DC-only block) takes that amount, not the copy.
TEST(MacroblockCoder, NoVectorBlocksCopyOnlyWhereNothingIsCoded) {
  for (int slices : {1, 2}) {
    StreamContexts contexts;
    StartStreams(contexts, {64, 48, 1, slices, slices > 1, 8, 3, false, false});
    StreamState& stream = *contexts.First(0).state;
    FrameHeaderFields& header = stream.bitstream.header;
    StandInQuantizerControl control;
    header.keyFrame = true;
    header.quantizerIndex = 50;
    Picture first = Noise(64, 48, 4);
    for (int r = 16; r < 24; ++r)  // mid-grey there, so that adding 12 never clamps
      for (int c = 24; c < 32; ++c) first.y[static_cast<std::size_t>(r) * 64 + c] = static_cast<std::uint8_t>(90 + (r * c) % 20);
    HandOverPicture(contexts, AsPlanar(first));
    EncodeFrames(contexts, control);
    const Picture last = FramePicture(stream.last);

    header.keyFrame = false;
    WriteTestModes(stream.bitstream.grid, TestModes::kNoVector, 1);
    // The source starts from the reconstructed frame, not from first, so the residual is exactly
    // zero outside the block and a flat 12 inside it.
    Picture brighter = last;
    for (int r = 16; r < 24; ++r)
      for (int c = 24; c < 32; ++c) {
        auto& p = brighter.y[static_cast<std::size_t>(r) * 64 + c];
        p = static_cast<std::uint8_t>(std::min(255, p + 12));
      }
    HandOverPicture(contexts, AsPlanar(brighter));
    EncodeFrames(contexts, control);
    const Picture coded = FramePicture(stream.last);
    EXPECT_EQ(coded.u, last.u) << slices << " slices";
    EXPECT_EQ(coded.v, last.v);
    int changed = 0, far = 0;
    for (int r = 0; r < 48; ++r)
      for (int c = 0; c < 64; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * 64 + c;
        // This is one 8x8 block, the upper right luma block of its macroblock, so the other three
        // must stay copies although their macroblock has coded data.
        const bool inBlock = r >= 16 && r < 24 && c >= 24 && c < 32;
        if (!inBlock) {
          EXPECT_EQ(coded.y[i], last.y[i]) << "row " << r << " column " << c;
        }
        if (inBlock && coded.y[i] != last.y[i]) ++changed;
        if (inBlock && std::abs(coded.y[i] - brighter.y[i]) > 3) ++far;
      }
    // Quantisation need not restore the 12 exactly: more than 48 of the 64 pixels have to change,
    // and none may end more than 3 away from the source.
    EXPECT_GT(changed, 48) << slices << " slices: the brightened block was copied";
    EXPECT_EQ(far, 0) << slices << " slices";
  }
}

// Advanced profile, automatic filter mode, maximum vector length 1 (components up to 4 quarter
// pels take bicubic taps).
TEST(MacroblockCoder, AutomaticFilterTakesBilinearTapsBeyondTheVectorLimit) {
  InitializeCodec();
  const Picture reference = Noise(32, 32, 3);
  // Row and column 12 leave 12 pixels on each side of the 8x8 block for the filter taps to read.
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
  // A component of 5 exceeds the limit of 1 x 4 quarter pels and takes bilinear taps, while 3
  // stays below it and takes bicubic ones.
  EXPECT_EQ(predict(automatic, 5), predict(bilinear, 5));
  EXPECT_EQ(predict(automatic, 3), predict(bicubic, 3));
  // If both filters agreed at 3, the bicubic comparison above would prove nothing.
  EXPECT_NE(predict(bicubic, 3), predict(bilinear, 3));
}

}  // namespace
}  // namespace vp6::test
