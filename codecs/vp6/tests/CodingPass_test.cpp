/*
 * Runs the coding pass on a synthetic picture and checks the decisions around it: recoding after
 * an overshoot, the choice of Huffman tokens, a frame too large for its output, and the timings.
 * The fixture's Start creates the streams and presets their headers for a key frame at index 40. A
 * test then adjusts the state, and Encode hands the picture over and codes all streams. The
 * StreamContexts tests need no picture coding and check only the setup and the size check at the
 * hand-over.
 */
#include "codecs/vp6/CodingPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6::test {
namespace {

// A textured picture made without outside programs.
Picture Texture(int width, int height) {
  Picture p{width, height, {}, {}, {}};
  // The fixed seed makes every call with the same size return the same picture. The luma ramp
  // wraps past 255, which adds sharp edges to the noise.
  std::srand(7);
  for (int i = 0; i < width * height; ++i) p.y.push_back(static_cast<std::uint8_t>((i % width) * 3 + std::rand() % 64));
  for (int i = 0; i < width * height / 4; ++i) {
    p.u.push_back(static_cast<std::uint8_t>(100 + std::rand() % 50));
    p.v.push_back(static_cast<std::uint8_t>(90 + (i / width) % 70));
  }
  return p;
}

class CodingPassTest : public testing::Test {
 protected:
  void Start(int streams) {
    StartStreams(contexts_, {176, 144, streams, 1, false, 6, 0, false, false});
    picture_ = Texture(176, 144);
    for (int s = 0; s < streams; ++s) {
      FrameHeaderFields& header = contexts_.First(s).state->bitstream.header;
      header.keyFrame = true;
      header.quantizerIndex = 40;
    }
  }
  StreamState& Stream(int s) { return *contexts_.First(s).state; }
  // A failed assertion in here ends only Encode; the calling test goes on to its own checks.
  void Encode() {
    HandOverPicture(contexts_, AsPlanar(picture_));
    ASSERT_EQ(EncodeFrames(contexts_, control_), 0);
  }

  StreamContexts contexts_;
  Picture picture_;
  StandInQuantizerControl control_;
};

TEST_F(CodingPassTest, OvershootRecodesAtTheChosenIndex) {
  Start(1);
  // Lower indices are coarser, so an oversized frame moves down from 40. Even the control's choice
  // of 25 misses this target, which leaves the floor as the final index.
  Stream(0).rate.target = 800;  // far below any key frame of this picture
  control_.choice = 25;
  Encode();
  EXPECT_EQ(Stream(0).bitstream.header.quantizerIndex, 20);  // down to the key-frame floor
  EXPECT_GE(Stream(0).work.codings, 3);
  EXPECT_EQ(control_.recorded.front().index, 40);
  EXPECT_GT(Stream(0).bitstream.frameBits, 0u);
}

TEST_F(CodingPassTest, QuickCompressTwoWithTheBufferModelCodesEveryStreamOnce) {
  Start(2);
  // The target is the one that forces recoding in the test above, so the single coding here comes
  // from the two settings below.
  for (int s = 0; s < 2; ++s) {
    Stream(s).rate.target = 800;
    Stream(s).rate.quickCompress = 2;
    Stream(s).rate.bufferModelOn = true;
  }
  Encode();
  // Checking stops at the first stream: nothing is re-tried, every stream is packed as coded.
  EXPECT_TRUE(control_.recorded.empty());
  EXPECT_EQ(Stream(0).work.codings, 1);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(Stream(s).bitstream.header.quantizerIndex, 40);
    EXPECT_GT(Stream(s).bitstream.frameBits, 0u);
  }
}

TEST_F(CodingPassTest, SimpleProfileTakesHuffmanTokensAbove72000Bits) {
  Start(1);
  Stream(0).bitstream.header.quantizerIndex = 10;
  Encode();
  const int tokenBits = Stream(0).work.estimate;
  ASSERT_LT(tokenBits, kHuffmanThresholdBits);
  struct Case {
    int estimate;
    bool huffman;
  };
  for (const Case& c : {Case{72000, false}, Case{72001, true}}) {
    Stream(0).bitstream.header.keyFrame = true;
    // The estimate is the token bits plus modeVectorBits / 64, so the missing bits are scaled by
    // 64. With 50000 token bits, reaching 72001 takes 22001 * 64 = 1408064. Picture and index stay
    // the same, so the token bits repeat and the estimate lands exactly on either side of the
    // threshold.
    Stream(0).modeVectorBits = static_cast<std::int64_t>(c.estimate - tokenBits) * 64;
    Encode();
    EXPECT_EQ(Stream(0).work.estimate, c.estimate);
    EXPECT_EQ(Stream(0).bitstream.header.huffmanTokens, c.huffman) << c.estimate;
  }
}

TEST_F(CodingPassTest, AFrameThatDoesNotFitLeavesTheReferencesAsTheDecoderHasThem) {
  Start(1);
  Encode();
  const Picture last = FramePicture(Stream(0).last);
  Stream(0).bitstream.header.keyFrame = false;
  WriteTestModes(Stream(0).bitstream.grid, TestModes::kIntra, 1);
  Stream(0).output.resize(16);
  picture_ = Texture(176, 144);
  // Texture returns the same picture again; reversing its luma makes a new one, so updated
  // references would show in the comparison below.
  std::reverse(picture_.y.begin(), picture_.y.end());
  Encode();
  // Encode has already required a result of 0, so a frame that does not fit is reported only by
  // its zero size.
  EXPECT_EQ(Stream(0).bitstream.frameBits, 0u);
  EXPECT_TRUE(FramePicture(Stream(0).last) == last);
}

TEST(StreamContexts, RefusesCountsAndSizesItCannotCode) {
  struct Case {
    int streams, slices, width, height, result;
  };
  const Case cases[] = {{0, 1, 64, 64, kCodecBadParameter}, {11, 1, 64, 64, kCodecBadParameter},
                        {1, 0, 64, 64, kCodecBadParameter}, {1, 1, 72, 64, kCodecBadSize},
                        {1, 1, 0, 64, kCodecBadSize},       {10, 4, 64, 48, kCodecOk}};
  for (const Case& c : cases) {
    StreamContexts contexts;
    EXPECT_EQ(CreateStreamContexts(contexts, std::vector<StreamSize>(c.streams, StreamSize{c.width, c.height}),
                                   c.slices, true),
              c.result)
        << c.streams << " streams, " << c.slices << " slices, " << c.width << "x" << c.height;
  }
  StreamContexts mixed;
  ASSERT_EQ(CreateStreamContexts(mixed, {{64, 48}, {32, 16}}, 1, false), kCodecOk);
  const Picture picture = Texture(64, 48);
  // Streams may differ in size, but a single picture is handed to all of them, and 64x48 does not
  // suit the second.
  EXPECT_EQ(HandOverPicture(mixed, AsPlanar(picture)), kCodecBadSize);
}

TEST(StreamContexts, SlicesSplitTheRowsIntoBandsTheLastTakingTheRest) {
  StreamContexts contexts;
  ASSERT_EQ(CreateStreamContexts(contexts, {{64, 7 * 16}, {64, 32}}, 3, true), kCodecOk);
  // Two rows for three slices: one row each while they last.
  const int expected[][2] = {{3, 5}, {5, 7}, {7, 10}, {3, 4}, {4, 5}, {5, 5}};
  // Contexts lie stream by stream, three slices each. Coded rows start at 3 and endRow is
  // exclusive: seven rows give 7 / 3 = 2 per slice and three to the last, while two rows leave the
  // third slice the empty band 5 to 5.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(contexts.contexts[i].firstRow, expected[i][0]) << i;
    EXPECT_EQ(contexts.contexts[i].endRow, expected[i][1]) << i;
    EXPECT_EQ(contexts.contexts[i].state, contexts.First(i / 3).state);
  }
}

TEST_F(CodingPassTest, TimingsUseTheInjectedClock) {
  Start(1);
  // Being static, the counter can be used by a lambda without a capture. Each reading advances it
  // by 1000, so a span between two successive readings is 1000 / 10 = 100 microseconds.
  static std::uint32_t ticks = 0;
  for (auto& context : contexts_.contexts) {
    context.clock.readCycleCounter = [] { return ticks += 1000; };
    context.clock.ticksPerMicrosecond = 10;
  }
  Encode();
  EXPECT_EQ(contexts_.contexts[0].codingTimeAverage, 100u);  // one reading later: 1000 ticks
  EXPECT_EQ(contexts_.contexts[0].packingTimeAverage, 100u);
}

}  // namespace
}  // namespace vp6::test
