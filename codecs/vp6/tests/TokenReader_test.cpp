// The token readers over whole blocks: Huffman runs of zero DCs and of blocks without AC, an end
// of block at the DC, and boolean blocks that end at the last position or run past it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/vp6/BitWriter.h"
#include "codecs/vp6/BoolEncoder.h"
#include "codecs/vp6/CoefficientModelReader.h"
#include "codecs/vp6/HuffmanTokenWriter.h"
#include "codecs/vp6/MacroblockDecoder.h"
#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/TokenReader.h"
#include "codecs/vp6/TokenWriter.h"

namespace vp6 {
namespace {

// A decoder on one macroblock with key-frame models and plain coefficient order.
std::unique_ptr<DecoderState> Decoder(bool huffman) {
  auto d = std::make_unique<DecoderState>();
  SetDecoderGeometry(*d, 16, 16);
  SetUpMacroblockBlocks(*d, 0, 0);
  ResetKeyFrameModels(d->models.coefficients, d->models.modes, d->models.vectors);
  ResetAboveBlockContexts(d->dc, 8);
  ResetLeftBlockContexts(d->dc);
  BuildScanTables(d->models.coefficients.scanBands, 8, d->scan);
  for (int i = 0; i < 64; ++i) d->positions[i] = ZigzagToRaster[d->scan.scanOrder[i]];
  d->bands = huffman ? kHuffmanTokenBands.data() : kBoolTokenBands.data();
  if (huffman) {
    d->huffmanTables = std::make_unique<TokenHuffmanTables>();
    BuildTokenHuffmanTables(d->models.coefficients, *d->huffmanTables);
  }
  return d;
}

struct HuffmanStream {
  HuffmanTables tables;
  BitWriter writer;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(256);
  explicit HuffmanStream(const CoefficientModel& model) {
    BuildHuffmanTables(model, tables);
    BitWriterStart(writer, bytes.data(), bytes.size());
  }
  void Token(const HuffmanCodes& codes, int token) { BitWriterPut(writer, codes.code[token], codes.length[token]); }
  void Bits(std::uint32_t value, int n) { BitWriterPut(writer, value, n); }
};

void StartHuffman(DecoderState& d, HuffmanStream& s) {
  BitWriterFlush(s.writer);
  HuffmanBitsStart(d.huffman, s.bytes.data(), s.writer.length);
}

TEST(TokenReader, HuffmanRunsOfOneCoverOnlyTheirBlock) {
  auto d = Decoder(true);
  HuffmanStream s(d->models.coefficients);
  const HuffmanTables& t = s.tables;
  s.Token(t.dc[0], kZeroToken);  // block 0: a zero DC, run of 1 block
  s.Bits(0, 2);
  s.Token(t.ac[0][0][0], kEndOfBlockToken);  // no AC, run of 1 block
  s.Bits(0, 2);
  s.Token(t.dc[0], kOneToken);  // block 1: DC +1, no AC: run of 3 blocks (3 + 0)
  s.Bits(0, 1);
  s.Token(t.ac[0][1][0], kEndOfBlockToken);
  s.Bits(2, 2);
  s.Bits(0, 2);
  s.Token(t.dc[0], 2);  // block 2: DC -2 (no AC: the run)
  s.Bits(1, 1);
  s.Token(t.dc[0], kEndOfBlockToken);  // block 3: end of block at the DC
  for (int b = 4; b < 6; ++b) s.Token(t.dc[1], kEndOfBlockToken);
  StartHuffman(*d, s);
  ReadMacroblockTokensHuffman(*d);
  EXPECT_EQ(d->blocks[0].coefficients[0], 0);
  EXPECT_EQ(d->blocks[1].coefficients[0], 1);
  EXPECT_EQ(d->blocks[2].coefficients[0], -2);
  EXPECT_EQ(d->dcZeroRun[0], 0);
  // The run of 3 covers blocks 1, 2 and 3; block 3 ended at its DC without taking its share.
  EXPECT_EQ(d->acEndRun[0], 1);
  EXPECT_EQ(d->blocks[3].countIndex, d->scan.countIndex[0]);
  EXPECT_EQ(d->blocks[2].countIndex, d->scan.countIndex[1]);
  EXPECT_FALSE(HuffmanBitsOverrun(d->huffman));
}

TEST(TokenReader, BooleanBlocksEndAtTheLastPositionOrWhereARunLeavesIt) {
  auto d = Decoder(false);
  std::vector<std::uint8_t> bytes(512);
  BoolEncoder coder;
  BoolEncoderStart(coder, bytes.data(), bytes.size());
  const CoefficientModel& m = d->models.coefficients;
  // Writes one AC token at position, with the context and after-zero state the reader keeps.
  auto ac = [&](int plane, int context, int& position, const TokenRecord& record, bool afterZero) {
    const std::uint8_t* p = m.ac[plane][context][kBoolTokenBands[position]];
    WriteToken(coder, record, p + 5, p, m.run[position < 6 ? 0 : 1], position, afterZero);
    ++position;
  };
  // Block 0: DC +1, then a zero run to position 63 and a ONE there: no end of block.
  int position = 0;
  WriteToken(coder, {kOneToken, 0}, m.dc[0] + 5, m.dcContext[0][0], nullptr, position, false);
  position = 1;
  ac(0, 1, position, {kZeroToken, 61}, false);
  ac(0, 0, position, {kOneToken, 1}, true);
  // Block 1: a zero DC, then a run of 72 zeros from position 1: past the block's end.
  WriteToken(coder, {kZeroToken, 0}, m.dc[0] + 5, m.dcContext[0][1], nullptr, position = 0, false);
  position = 1;
  ac(0, 0, position, {kZeroToken, 71}, false);
  // Blocks 2..5: DC +1 and end of block.
  for (int b = 2; b < 6; ++b) {
    const int plane = b < 4 ? 0 : 1;
    const int context = b < 4 ? 1 : 0;  // left and above flags the blocks before leave
    WriteToken(coder, {kOneToken, 0}, m.dc[plane] + 5, m.dcContext[plane][context], nullptr, position = 0, false);
    position = 1;
    ac(plane, 1, position, {kEndOfBlockToken, 0}, false);
  }
  BoolEncoderFlush(coder);
  BoolDecoderStart(d->second, bytes.data(), coder.position);
  d->tokenDecoder = &d->second;
  ReadMacroblockTokensBool(*d);
  EXPECT_EQ(d->blocks[0].coefficients[0], 1);
  EXPECT_EQ(d->blocks[0].coefficients[ZigzagToRaster[d->scan.scanOrder[63]]], -1);
  EXPECT_EQ(d->blocks[0].countIndex, d->scan.countIndex[63]);
  EXPECT_EQ(d->blocks[1].countIndex, d->scan.countIndex[63]);
  for (int b = 2; b < 6; ++b) {
    EXPECT_EQ(d->blocks[b].coefficients[0], 1) << b;
    EXPECT_EQ(d->blocks[b].countIndex, d->scan.countIndex[1]) << b;
  }
  EXPECT_FALSE(BoolDecoderOverrun(d->second));
}

}  // namespace
}  // namespace vp6
