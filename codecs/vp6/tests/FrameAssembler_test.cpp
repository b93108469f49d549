// Frame layout: raw header bits, partition offsets, first-partition header fields, and the
// Huffman token partition's run coding.

#include "codecs/vp6/FrameAssembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/vp6/FrameHeaderDecoder.h"
#include "codecs/vp6/FrameHeaderWriter.h"
#include "codecs/vp6/HuffmanBitReader.h"
#include "codecs/vp6/HuffmanTokenWriter.h"
#include "codecs/vp6/tests/support/TestFrames.h"

namespace vp6 {
namespace {

// The decoder's reading of a frame, its header state carried from frame to frame.
struct DecodedHeader {
  int result = 0;
  FrameHeaderState state;
  // Byte offset from the start of the frame to the data the boolean decoder was started on, which
  // is the length of the raw header in front of it.
  std::size_t firstPartitionStart = 0;
};

// Decodes one frame's header on top of what earlier frames left in `state`, which it updates in
// place, so frames have to be passed in coding order, beginning with a key frame. The result holds
// a copy of the state, so a test can still check one frame after decoding the next.
DecodedHeader DecodeHeader(const std::vector<std::uint8_t>& frame, FrameHeaderState& state) {
  HeaderBitReader reader;
  HeaderBitsStart(reader, frame.data(), frame.size());
  BoolDecoder decoder;
  DecodedHeader h;
  h.result = DecodeFrameHeader(state, reader, decoder);
  h.state = state;
  h.firstPartitionStart = static_cast<std::size_t>(decoder.data - frame.data());
  return h;
}

// One stream setup and the layout expected from it. `separate` says whether the frame carries a
// second-partition offset, which also happens without `twoPartitions`: profile 0 and Huffman
// tokens both expect it. `keyStart` and `interStart` are the expected byte offsets of the first
// partition.
struct LayoutCase {
  const char* name;
  int profile;
  bool twoPartitions;
  bool huffman;
  bool separate;
  std::size_t keyStart;
  std::size_t interStart;
};

class FrameLayout : public testing::TestWithParam<LayoutCase> {};

// Assembles a key frame and then an inter frame from one encoder, decodes both headers, and checks
// the offsets read back against the number of bytes the encoder put in its first partition.
TEST_P(FrameLayout, PartitionsStartAndEndWhereTheHeaderSays) {
  const LayoutCase& c = GetParam();
  BitstreamEncoder encoder;
  std::vector<std::uint8_t> output;
  test::StreamSetup setup;
  setup.profile = c.profile;
  setup.version = c.profile ? 8 : 6;
  setup.twoPartitions = c.twoPartitions;
  setup.huffman = c.huffman;
  test::StartKeyFrame(encoder, output, setup);
  test::TokenizeEmptyBlocks(encoder);
  // Declared outside the loop because the inter frame does not repeat the version, profile and
  // size; its header is read with the values the key frame left here.
  FrameHeaderState state;
  for (const bool key : {true, false}) {
    if (!key) test::StartNoVectorInterFrame(encoder, output, true);
    const std::vector<std::uint8_t> frame = test::AssembledFrame(encoder, output);
    ASSERT_FALSE(frame.empty());
    const DecodedHeader d = DecodeHeader(frame, state);
    const FrameHeaderState& h = d.state;
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(h.interFrame, !key);
    EXPECT_EQ(h.separatedPartitions, c.separate);
    EXPECT_EQ(h.quantizerIndex, setup.quantizerIndex);
    EXPECT_EQ(h.huffmanTokens, c.huffman);
    EXPECT_EQ(d.firstPartitionStart, key ? c.keyStart : c.interStart);
    // Read after assembly, when the position has become the length of the finished first
    // partition.
    const std::size_t firstLength = encoder.first.position;
    if (c.separate) {
      // One byte after the first partition in inter frames, right behind it in key frames.
      EXPECT_EQ(static_cast<std::size_t>(h.secondPartitionOffset), firstLength + 4);
      // With a first partition of 10 bytes the offset is 14 in both kinds of frame: 4 + 10 + 0 in
      // a key frame, 3 + 10 + 1 in an inter frame.
      EXPECT_EQ(static_cast<std::size_t>(h.secondPartitionOffset), d.firstPartitionStart + firstLength + (key ? 0 : 1));
      EXPECT_GT(frame.size(), static_cast<std::size_t>(h.secondPartitionOffset));
    } else {
      // Without a separate partition there is no offset to check, so the frame has to end exactly
      // where the first partition does.
      EXPECT_EQ(frame.size(), d.firstPartitionStart + firstLength);
    }
    EXPECT_EQ(encoder.frameBits, frame.size() * 8);
    if (key) {
      EXPECT_EQ(h.version, setup.version);
      EXPECT_EQ(h.profile, setup.profile);
      EXPECT_EQ(h.codedHeight, 2 * 16);
      EXPECT_EQ(h.codedWidth, 3 * 16);
      EXPECT_EQ(h.displayHeight, 2 * 16);
      EXPECT_EQ(h.displayWidth, 3 * 16);
      EXPECT_EQ(h.horizontalRatio, (DisplayRatio{1, 1}));
      // Profile 0 is expected to read back the fixed set 14, the other profile the selection the
      // encoder holds.
      EXPECT_EQ(h.filterSet, c.profile ? encoder.header.filter.selection : 14);
      // The size fields are the plain bytes a decoder may read before its boolean decoder.
      EXPECT_EQ(frame[d.firstPartitionStart], 2);
      EXPECT_EQ(frame[d.firstPartitionStart + 1], 3);
    }
  }
}

// The starts add up from the raw header: 2 bytes in a key frame, 1 in an inter frame, and 2 more
// for the second-partition offset where there is one. That gives 2 and 1 for a single partition, 4
// and 3 otherwise.
INSTANTIATE_TEST_SUITE_P(
    Partitions, FrameLayout,
    testing::Values(LayoutCase{"SinglePartition", 3, false, false, false, 2, 1},
                    LayoutCase{"TwoPartitions", 3, true, false, true, 4, 3},
                    LayoutCase{"SimpleProfile", 0, false, false, true, 4, 3},
                    LayoutCase{"HuffmanTokens", 0, false, true, true, 4, 3}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Leaves a version 8, profile 3 key frame ready to assemble, with token records for its empty
// blocks. A test changes header fields first and then calls Next().
class FrameHeader : public testing::Test {
 protected:
  FrameHeader() {
    setup_.profile = 3;
    setup_.version = 8;
    test::StartKeyFrame(encoder_, output_, setup_);
    // In order: filter mode, variance threshold, vector length code and filter selection, as the
    // first test below reads them back.
    encoder_.header.filter = {2, 20, 3, 5};
    encoder_.header.loopFilter = true;
    encoder_.header.loopFilterKind = 3;
    test::TokenizeEmptyBlocks(encoder_);
  }
  // Assembles the frame as the encoder now stands and decodes it into `state_`. Each call counts
  // as the next frame of the stream, so its order relative to the Start calls matters.
  DecodedHeader Next() { return DecodeHeader(test::AssembledFrame(encoder_, output_), state_); }

  test::StreamSetup setup_;
  BitstreamEncoder encoder_;
  std::vector<std::uint8_t> output_;
  FrameHeaderState state_;
};

TEST_F(FrameHeader, InterFrameRepeatsFilterInformationOnlyWhenItChanged) {
  const DecodedHeader key = Next();
  ASSERT_EQ(key.result, 0);
  EXPECT_EQ(key.state.filterMode, 2);
  // 20 is not a multiple of 32, so getting it back exactly shows that a version 8 key frame does
  // not send it in the coarse units of older versions.
  EXPECT_EQ(key.state.varianceThreshold, 20);
  EXPECT_EQ(key.state.vectorLengthCode, 3);
  EXPECT_EQ(key.state.filterSet, 5);
  test::StartNoVectorInterFrame(encoder_, output_, true);
  const DecodedHeader same = Next();
  ASSERT_EQ(same.result, 0);
  EXPECT_EQ(same.state.edgeFilter, 3);
  EXPECT_FALSE(same.state.goldenRefresh);
  // Nothing sent: the key frame's filter information stands.
  EXPECT_EQ(same.state.filterMode, 2);
  EXPECT_EQ(same.state.varianceThreshold, 20);
  test::StartNoVectorInterFrame(encoder_, output_, true);
  // Set after the inter frame is started and before Next() assembles it. Threshold, length code
  // and selection all differ from the key frame's, so values left over in the decoder state would
  // fail the checks.
  encoder_.header.filter = {2, 7, 1, 9};
  encoder_.header.goldenRefresh = true;
  encoder_.header.loopFilter = false;
  const DecodedHeader changed = Next();
  ASSERT_EQ(changed.result, 0);
  EXPECT_TRUE(changed.state.goldenRefresh);
  // A loop filter that is switched off reads back as 0; switched on, it reads back as its kind, 3
  // in the frame before.
  EXPECT_EQ(changed.state.edgeFilter, 0);
  EXPECT_EQ(changed.state.varianceThreshold, 7);  // unshifted in inter frames
  EXPECT_EQ(changed.state.vectorLengthCode, 1);
  EXPECT_EQ(changed.state.filterSet, 9);
  test::StartNoVectorInterFrame(encoder_, output_, true);
  encoder_.header.filter = {1, 0, 0, 9};
  const DecodedHeader modeOne = Next();
  EXPECT_EQ(modeOne.result, 0);
  EXPECT_EQ(modeOne.state.filterMode, 1);
  EXPECT_EQ(modeOne.state.filterSet, 9);
}

TEST_F(FrameHeader, OldVersionKeyFrameSendsTheVarianceThresholdInUnitsOf32) {
  encoder_.header.version = setup_.version = 7;
  // 96 is 3 x 32 and survives the coarse units; a value such as 20 would not come back unchanged.
  encoder_.header.filter.varianceThreshold = 96;
  const DecodedHeader key = Next();
  ASSERT_EQ(key.result, 0);
  EXPECT_EQ(key.state.varianceThreshold, 96);
  EXPECT_EQ(key.state.filterSet, 16);  // not sent before version 8
}

TEST_F(FrameHeader, ResampledPictureShowsItsDisplaySize) {
  FrameHeaderFields& h = encoder_.header;
  h.hScale = 5;
  h.hRatio = 4;
  h.vScale = 1;
  h.vRatio = 1;
  // In whole numbers: 48 x 5 = 240, / 4 = 60 pixels, / 16 = 3 macroblocks, the remainder dropped.
  EXPECT_EQ(DisplayedMacroblockColumns(h), 48 * 5 / 4 / 16);
  EXPECT_EQ(DisplayedMacroblockRows(h), 2);
  h.errorResilient = true;
  EXPECT_EQ(DisplayedMacroblockColumns(h), 3);
  h.errorResilient = false;
  // A ratio of 0 cannot be divided by, so the coded width of 3 macroblocks is expected.
  h.hRatio = 0;
  EXPECT_EQ(DisplayedMacroblockColumns(h), 3);
}

TEST_F(FrameHeader, FrameThatDoesNotFitTheOutputIsRefused) {
  // Too small for even this picture of empty blocks. The assembler has to return false and report
  // a size of 0 bits, not a truncated frame.
  encoder_.outputCapacity = 6;
  EXPECT_FALSE(AssembleFrameBitstream(encoder_));
  EXPECT_EQ(encoder_.frameBits, 0u);
}

TEST_F(FrameHeader, MissingTokenRecordsAreRefused) {
  // The picture has 3 x 2 macroblocks of six blocks each, so five records cannot cover its 36
  // blocks.
  encoder_.tokens.resize(5);
  EXPECT_FALSE(AssembleFrameBitstream(encoder_));
}

// A run of `length` blocks and the code expected for it: the low `count` bits of `bits`, first bit
// highest.
struct RunCase {
  int length;
  std::uint32_t bits;
  int count;
};

// A run of n blocks is written once, on its first block, after the token's code.
TEST(HuffmanTokens, BlockRunsUseTheirLengthCodes) {
  // One case per code shape. 1 and 2 are the plain two-bit codes 00 and 01. 5 is 10 and then two
  // bits holding 5 - 3 = 2. 10 is 110 and then two bits holding 10 - 7 = 3. 74 is 111 and then six
  // bits holding 74 - 11 = 63, the most they can hold.
  const RunCase cases[] = {{1, 0b00, 2}, {2, 0b01, 2}, {5, 0b1010, 4}, {10, 0b11011, 5}, {74, 0b111111111, 9}};
  for (const RunCase& c : cases) {
    BitstreamEncoder encoder;
    std::vector<std::uint8_t> buffer(16);
    BitWriterStart(encoder.huffman, buffer.data(), buffer.size());
    const std::uint32_t codes[kTokenCount] = {0b101};
    const std::uint8_t lengths[kTokenCount] = {3};
    // Position 0 is the DC coefficient, where a zero token carries a run of blocks. The tables for
    // zero runs inside a block play no part there, so null is passed for them.
    int position = 0;
    TokenRecord zeroDc{kZeroToken, c.length, 0, 0};
    WriteHuffmanToken(encoder, zeroDc, codes, lengths, nullptr, nullptr, position);
    // A length of 0 marks a block already covered by the run begun earlier.
    TokenRecord insideRun{kZeroToken, 0, 0, 0};
    WriteHuffmanToken(encoder, insideRun, codes, lengths, nullptr, nullptr, position);
    BitWriterFlush(encoder.huffman);
    HuffmanBitReader reader;
    HuffmanBitsStart(reader, buffer.data(), buffer.size());
    // For length 5 the seven bits are 101 followed by 1010.
    EXPECT_EQ(HuffmanBitsRead(reader, 3 + c.count), (0b101u << c.count) | c.bits) << c.length;
    // The buffer starts out zeroed, so a token written for the second block would show up here as
    // its code 101.
    EXPECT_EQ(HuffmanBitsRead(reader, 8), 0u) << "nothing for the block inside the run";
  }
}

TEST(HuffmanTokens, ZeroRunsAndValuesFollowTheirCodes) {
  BitstreamEncoder encoder;
  std::vector<std::uint8_t> buffer(16);
  BitWriterStart(encoder.huffman, buffer.data(), buffer.size());
  std::uint32_t codes[kTokenCount] = {};
  std::uint8_t lengths[kTokenCount] = {};
  codes[kZeroToken] = 0b11;
  lengths[kZeroToken] = 2;
  codes[7] = 0b0;  // category 3: three offset bits and the sign
  lengths[7] = 1;
  std::uint32_t runCodes[kTokenCount] = {};
  std::uint8_t runLengths[kTokenCount] = {};
  runCodes[8] = 0b10;
  runLengths[8] = 2;
  // Past the DC position a zero token starts a run of coefficients within the block, so its length
  // is coded with the run tables, unlike the block runs above.
  int position = 3;
  WriteHuffmanToken(encoder, TokenRecord{kZeroToken, 20, 0, 0}, codes, lengths, runCodes, runLengths, position);
  // The run moves the position on by its whole length, 3 + 20 = 23, ready for the next token.
  EXPECT_EQ(position, 23);
  // The second field now holds the extra bits of the value, offset and sign together, and they
  // follow the token's one-bit code as four bits, 1011.
  WriteHuffmanToken(encoder, TokenRecord{7, 0b1011, 0, 0}, codes, lengths, runCodes, runLengths, position);
  BitWriterFlush(encoder.huffman);
  HuffmanBitReader reader;
  HuffmanBitsStart(reader, buffer.data(), buffer.size());
  EXPECT_EQ(HuffmanBitsRead(reader, 2), 0b11u);
  EXPECT_EQ(HuffmanBitsRead(reader, 2), 0b10u);
  EXPECT_EQ(HuffmanBitsRead(reader, 6), 12u);  // 20 - 8
  EXPECT_EQ(HuffmanBitsRead(reader, 1), 0u);
  EXPECT_EQ(HuffmanBitsRead(reader, 4), 0b1011u);
}

}  // namespace
}  // namespace vp6
