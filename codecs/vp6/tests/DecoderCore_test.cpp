// Whole frames through DecodeFrameCore: streams of the test writers decode to the pictures they
// describe, a frame that cannot be decoded is refused with the references and models left as they
// were (the stream goes on as if it never came), and the frame record's layout.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/vp6/DecoderCore.h"
#include "codecs/vp6/FrameRecord.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6::test {
namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

struct Stream {
  Frames frames;  // key, inter with every mode, inter without vectors
  std::vector<Picture> pictures;
};

// Six blocks per macroblock, the first four luma. Luma DC climbs by 3 per macroblock and 1 per
// block: block 7 gets -20 + 3 + 1 = -16. The first AC value cycles through -2 to 2, zero included,
// and every seventh block also sets its last coefficient, so short and full-length blocks both
// occur.
std::vector<CoefficientBlock> GradientBlocks(const StreamSetup& s) {
  std::vector<CoefficientBlock> blocks;
  for (int i = 0; i < s.macroblockRows * s.macroblockColumns * 6; ++i) {
    CoefficientBlock block{};
    block[0] = static_cast<std::int16_t>(i % 6 < 4 ? -20 + 3 * (i / 6) + i % 6 : 2 - i % 3);
    block[1] = static_cast<std::int16_t>(i % 5 - 2);
    if (i % 7 == 0) block[63] = 1;
    blocks.push_back(block);
  }
  return blocks;
}

// Codes the frames and builds the expected pictures side by side with one encoder, so each frame
// must be assembled before the next one is started. Without everyMode the stream has two frames,
// and index 1 is then the frame without vectors.
Stream MakeStream(const StreamSetup& setup, bool everyMode) {
  Stream s;
  BitstreamEncoder encoder;
  std::vector<std::uint8_t> output;
  StartKeyFrame(encoder, output, setup);
  const std::vector<CoefficientBlock> blocks = GradientBlocks(setup);
  TokenizeIntraBlocks(encoder, blocks);
  const Picture key = ReconstructIntraBlocks(encoder, blocks);
  s.frames.push_back(AssembledFrame(encoder, output));
  s.pictures.push_back(key);
  Picture inter = key;
  if (everyMode) {
    // One entry per macroblock, six in all, so everyMode goes with a setup of 2 x 3 macroblocks.
    const std::vector<InterMacroblock> modes = {{2, {8, 0}, {}, {}}, {3, {}, {}, {}}, {5, {}, {}, {}},
                                                {6, {-16, 8}, {}, {}}, {4, {}, {}, {}}, {8, {}, {}, {}}};
    StartInterFrame(encoder, output, modes);
    // Both references are the key picture here, since no other frame has been decoded since.
    inter = PredictInterFrame(encoder, key, key);
    s.frames.push_back(AssembledFrame(encoder, output));
    s.pictures.push_back(inter);
  }
  // A frame without vectors repeats the picture before it, so the expected picture is pushed again
  // unchanged.
  StartNoVectorInterFrame(encoder, output, true);
  s.frames.push_back(AssembledFrame(encoder, output));
  s.pictures.push_back(inter);
  return s;
}

StreamSetup AdvancedSetup(int rows, int columns) {
  StreamSetup setup;
  setup.macroblockRows = rows;
  setup.macroblockColumns = columns;
  setup.version = 8;
  setup.profile = 3;
  setup.twoPartitions = true;
  return setup;
}

TEST(DecoderCore, OneMacroblockAndHuffmanStreamsDecodeToTheirPictures) {
  // Starts from the advanced setup and so keeps its two partitions; only profile, version and
  // token coding differ.
  StreamSetup huffman = AdvancedSetup(2, 3);
  huffman.profile = 0;
  huffman.version = 6;
  huffman.huffman = true;
  const struct {
    const char* name;
    StreamSetup setup;
    bool everyMode;
  } cases[] = {{"one macroblock", AdvancedSetup(1, 1), false}, {"every mode", AdvancedSetup(2, 3), true},
               {"Huffman tokens", huffman, false}};
  for (const auto& c : cases) {
    const Stream s = MakeStream(c.setup, c.everyMode);
    EXPECT_EQ(OurDecodeMismatch(s.frames, s.pictures), "") << c.name;
  }
}

// Each case decodes two good frames, offers a broken one, then decodes the third good frame.
// Comparing the buffers shows that the references survived; the third picture also depends on the
// models, which the buffer comparisons cannot see.
TEST(DecoderCore, RefusedFramesLeaveReferencesAndModelsAsTheyWere) {
  InitializeCodec();
  const Stream s = MakeStream(AdvancedSetup(2, 3), true);
  const Stream other = MakeStream(AdvancedSetup(3, 4), false);
  // Both helpers take the frame by value, so the good streams stay intact for the following cases.
  auto withByte = [](std::vector<std::uint8_t> frame, std::size_t index, std::uint8_t value) {
    frame[index] = value;
    return frame;
  };
  auto cut = [](std::vector<std::uint8_t> frame, std::size_t size) {
    frame.resize(size);
    return frame;
  };
  const std::vector<std::uint8_t>& key = s.frames[0];
  const std::vector<std::uint8_t>& inter = s.frames[1];
  // The broken frames fail at different depths: on no data at all, on header fields, and on
  // partitions that end early. The frame of 3 x 4 macroblocks also announces a new size, so a
  // refusal must not leave the 2 x 3 references resized.
  const struct {
    const char* name;
    std::vector<std::uint8_t> frame;
  } cases[] = {
      {"empty frame", {}},
      {"inter frame cut to its leading bytes", cut(inter, 3)},
      {"second partition past the frame", withByte(withByte(inter, 1, 0xFF), 2, 0xFF)},
      {"interlaced key frame", withByte(key, 1, static_cast<std::uint8_t>(key[1] | 1))},
      {"key frame of another size cut short", cut(other.frames[0], other.frames[0].size() / 2)},
      {"key frame cut inside its first partition", cut(key, 6)},
  };
  for (const auto& c : cases) {
    // A new decoder per case keeps the effects of one refused frame out of the next case.
    auto decoder = std::make_unique<DecoderState>();
    ASSERT_EQ(DecodeFrameCore(*decoder, s.frames[0].data(), s.frames[0].size()), 0);
    ASSERT_EQ(DecodeFrameCore(*decoder, s.frames[1].data(), s.frames[1].size()), 0);
    // These are copies, taken before the broken frame is offered.
    const BorderedFrame last = decoder->last, golden = decoder->golden;
    EXPECT_EQ(DecodeFrameCore(*decoder, c.frame.data(), c.frame.size()), kFrameRejected) << c.name;
    EXPECT_TRUE(decoder->last.buffer == last.buffer) << c.name;
    EXPECT_TRUE(decoder->golden.buffer == golden.buffer) << c.name;
    ASSERT_EQ(DecodeFrameCore(*decoder, s.frames[2].data(), s.frames[2].size()), 0) << c.name;
    EXPECT_TRUE(FramePicture(decoder->last) == s.pictures[2]) << c.name;
  }
}

TEST(DecoderCore, SmoothedQuantizerFollowsInterFramesAndResetsAtKeyFrames) {
  InitializeCodec();
  const Stream s = MakeStream(AdvancedSetup(1, 1), false);  // quantizer index 40
  DecoderState decoder;
  // The key frame must replace this value outright with its own index, 40, and not average it in.
  decoder.smoothedQuantizer = 9;
  ASSERT_EQ(DecodeFrameCore(decoder, s.frames[0].data(), s.frames[0].size()), 0);
  EXPECT_EQ(decoder.smoothedQuantizer, 40);
  decoder.smoothedQuantizer = 20;
  ASSERT_EQ(DecodeFrameCore(decoder, s.frames[1].data(), s.frames[1].size()), 0);
  // An inter frame weighs the old value three to one, rounded: (60 + 40 + 2) / 4 = 25.
  EXPECT_EQ(decoder.smoothedQuantizer, (3 * 20 + 40 + 2) / 4);
  EXPECT_EQ(decoder.frameCount, 2u);
}

TEST(FrameRecord, LayoutOfA320x240RecordWithBorder48) {
  BorderedFrame record;
  ASSERT_EQ(AllocateFrameRecord(&record, 320, 240, 48), 0);
  // The border lies on both sides: 320 + 2 x 48 = 416. Chroma halves the stride and the border, to
  // 208 and 24.
  EXPECT_EQ(record.stride[0], 416);
  EXPECT_EQ(record.stride[1], 208);
  EXPECT_EQ(record.stride[2], 208);
  // Luma takes 416 x 336 bytes and the two chroma planes half as much again, 209,664 together; the
  // allocation is 832 bytes larger than the planes.
  EXPECT_EQ(record.buffer.size(), 416u * 336 * 3 / 2 + 832);
  EXPECT_EQ(record.At(0, 0, 0) - record.buffer.data(), 48 * 416 + 48);
  // origin points at the first byte of a plane's border, while At counts from the first picture
  // pixel, here 24 rows and 24 columns further in.
  EXPECT_EQ(record.At(1, 0, 0) - record.origin[1], 24 * 208 + 24);
  EXPECT_EQ(record.origin[2] - record.origin[1], 208 * (120 + 48));
  ASSERT_EQ(ClearFrameRecord(&record), 0);
  // Clearing gives luma 0 and chroma 128; the last picture pixel of a plane is checked to show
  // that the fill reaches that far.
  EXPECT_EQ(*record.At(0, 239, 319), 0);
  EXPECT_EQ(*record.At(2, 119, 159), 128);
  EXPECT_EQ(FreeFrameRecord(&record), 0);
  EXPECT_TRUE(record.buffer.empty());
  EXPECT_EQ(AllocateFrameRecord(nullptr, 16, 16, 48), -2);
  EXPECT_EQ(ClearFrameRecord(nullptr), -1);
  EXPECT_EQ(FreeFrameRecord(nullptr), -1);
}

}  // namespace
}  // namespace vp6::test
