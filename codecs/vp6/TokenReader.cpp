/*
 * Decodes the coded coefficients of a macroblock by walking each block in scan order, from the DC
 * at position 0 to the end of block. The boolean and Huffman paths share the same block records,
 * run split at position 6 and context rule, and both finish by turning the end position into a
 * count index. Each block overwrites the flags shared with its left and upper neighbours, so
 * blocks have to be read in coding order. The Huffman path also carries pending zero runs per
 * plane from block to block. Zeros are skipped and not stored, so an uncoded position keeps the
 * value it had.
 */
#include "codecs/vp6/TokenReader.h"

#include <algorithm>

#include "codecs/vp6/TokenRecord.h"
#include "codecs/vp6/TokenWriter.h"

namespace vp6 {
namespace {

// Run symbols 0..7 stand for themselves; symbol 8 adds six raw bits, giving 8..71, the same range
// as the boolean run tree.
constexpr int kHuffmanRunEscape = 8;
constexpr int kLastPosition = 63;

TokenBands MakeBands(bool huffman) {
  TokenBands bands{};
  bands[0] = -1;
  for (int i = 1; i < 65; ++i) {
    // CoefficientBand masks its index to 0..63 and would wrap 64 to band 0, so the entry past the
    // scan is set by hand; the Huffman cap turns that 7 into 3.
    const int band = i == 64 ? 7 : CoefficientBand(i);
    bands[i] = static_cast<std::int8_t>(huffman ? std::min(band, 3) : band);
  }
  return bands;
}

int PlaneType(int block) { return block < 4 ? 0 : 1; }

// Takes a token from 0 to 10: end of block would index past the six categories, so callers sort it
// out first.
int ExtraBits(int token) { return token >= kCategory1Token ? kCategoryBits[token - kCategory1Token].count : 0; }

// Walks the same tree as WriteValueToken, with p510[k] holding node P5+k. Bits 1, 1, 1, 0, 1 at
// P2, P3, P6, P8 and P9 give token 8.
[[gnu::always_inline]] inline int ReadNonZeroTokenBool(BoolDecoder& d, const std::uint8_t* p04,
                                                     const std::uint8_t* p510) {
  if (!BoolDecoderRead(d, p04[2])) return kOneToken;
  if (!BoolDecoderRead(d, p04[3])) return !BoolDecoderRead(d, p04[4]) ? 2 : 3 + BoolDecoderRead(d, p510[0]);
  if (!BoolDecoderRead(d, p510[1])) return 5 + BoolDecoderRead(d, p510[2]);
  if (!BoolDecoderRead(d, p510[3])) return 7 + BoolDecoderRead(d, p510[4]);
  return 9 + BoolDecoderRead(d, p510[5]);
}

// The extra-bits word of a non-zero token: (offset << 1) | sign.
[[gnu::always_inline]] inline int ReadExtraBool(BoolDecoder& d, int token) {
  int offset = 0;
  if (token >= kCategory1Token) {
    const CategoryBits& bits = kCategoryBits[token - kCategory1Token];
    // Offset bits come most significant first, each with its own fixed probability. Token 6 with
    // bits 1, 0 and a set sign gives the word 5, which TokenValue turns into -(7 + 2) = -9.
    for (int i = 0; i < bits.count; ++i) offset = (offset << 1) | BoolDecoderRead(d, bits.probabilities[i]);
  }
  return (offset << 1) | BoolDecoderReadHalf(d);
}

// Zeros before the next coefficient, less one: 0..71.
[[gnu::always_inline]] inline int ReadZeroRunBool(BoolDecoder& d, const std::uint8_t* run) {
  if (!BoolDecoderRead(d, run[0]))
    return !BoolDecoderRead(d, run[1]) ? BoolDecoderRead(d, run[2]) : 2 + BoolDecoderRead(d, run[3]);
  if (!BoolDecoderRead(d, run[4]))
    return !BoolDecoderRead(d, run[5]) ? 4 + BoolDecoderRead(d, run[6]) : 6 + BoolDecoderRead(d, run[7]);
  int length = 8;
  // These six bits come least significant first, unlike the category offsets: 1, 0, 1, 0, 0, 0
  // gives 8 + 5 = 13, a run of 14 zeros.
  for (int bit = 0; bit < 6; ++bit) length += BoolDecoderRead(d, run[8 + bit]) << bit;
  return length;
}

// A non-zero coefficient: its token, extra bits and sign; context becomes the next token's.
[[gnu::always_inline]] inline int ReadCoefficientBool(BoolDecoder& d, const std::uint8_t* p04, const std::uint8_t* p510,
                                                    int& context) {
  const int token = ReadNonZeroTokenBool(d, p04, p510);
  // The token is known to be non-zero here, so this agrees with ContextAfterToken without its zero
  // test.
  context = token == kOneToken ? 1 : 2;
  return TokenValue({token, ReadExtraBool(d, token)});
}

// Six bits at once through the lookup, then a bit at a time down the tree for longer codes.
[[gnu::always_inline]] inline int DecodeSymbol(HuffmanBitReader& r, const HuffmanNode* tree,
                                               const std::uint16_t* lookup) {
  // An entry holds the number of bits to consume in its top four bits and a tree code in its low
  // six. An odd code is a leaf and an even one an inner node, both with their index in code >> 1:
  // 23 is symbol 11, while 22 continues at node 11. Peeking consumes nothing, so the skip must
  // come before the walk reads further bits.
  const std::uint16_t entry = lookup[HuffmanBitsPeek(r, kHuffmanLookupBits)];
  HuffmanBitsSkip(r, entry >> 12);
  int code = entry & 63;
  while (!(code & 1)) code = tree[code >> 1].child[HuffmanBitRead(r)];
  return code >> 1;
}

// The offset is read as one raw field and the sign after it; the two reads must keep this order.
[[gnu::always_inline]] inline int ReadValueHuffman(HuffmanBitReader& r, int token) {
  const int bits = ExtraBits(token);
  const int offset = bits ? static_cast<int>(HuffmanBitsRead(r, bits)) : 0;
  return TokenValue({token, (offset << 1) | HuffmanBitRead(r)});
}

// Ends the block at position (at most 63: a run past the last position ends it there).
void EndBlock(const DecoderState& decoder, DecoderBlock& block, int position) {
  block.countIndex = decoder.scan.countIndex[std::min(position, kLastPosition)];
}

// The whole token walk of a block inline, so the decoder's window stays in registers.
[[gnu::always_inline]] inline void ReadBlockBool(const DecoderState& decoder, BoolDecoder& d, DecoderBlock& block,
                                                 int plane) {
  const CoefficientModel& model = decoder.models.coefficients;
  const std::int8_t* bands = decoder.bands;
  const std::uint8_t* positions = decoder.positions;
  // The DC context is 0..2, the number of neighbouring blocks with a non-zero DC. It selects
  // P0..P4 only; P5..P10 come from the plane's own DC model.
  const std::uint8_t* dcNodes = model.dcContext[plane][block.left->flag + block.above->flag];
  int context = 0;
  if (BoolDecoderRead(d, dcNodes[0]))
    block.coefficients[0] = static_cast<std::int16_t>(ReadCoefficientBool(d, dcNodes, model.dc[plane] + 5, context));
  // Tells the next blocks to the right and below whether this DC was non-zero; AC values have no
  // influence.
  block.left->flag = block.above->flag = context != 0;
  int position = 1;
  while (position < 64) {
    const std::uint8_t* p = model.ac[plane][context][bands[position]];
    if (!BoolDecoderRead(d, p[0])) {
      if (!BoolDecoderRead(d, p[1])) break;
      // The run set depends on where the run starts, so it is chosen before position moves. At
      // position 3 a read of 1 means zeros at 3 and 4, and position becomes 5.
      position += ReadZeroRunBool(d, model.run[position < 6 ? 0 : 1]) + 1;
      if (position >= 64) break;
      // A run ends at a non-zero coefficient: its token has no zero or end-of-block branch.
      p = model.ac[plane][0][bands[position]];
    }
    block.coefficients[positions[position]] = static_cast<std::int16_t>(ReadCoefficientBool(d, p, p + 5, context));
    ++position;
  }
  EndBlock(decoder, block, position);
}

[[gnu::always_inline]] inline void ReadBlockHuffman(DecoderState& decoder, HuffmanBitReader& r, DecoderBlock& block,
                                                    int plane) {
  const TokenHuffmanTables& t = *decoder.huffmanTables;
  int context = 0;
  // A pending run means this block's DC is zero and has no bits of its own in the stream.
  if (decoder.dcZeroRun[plane] > 0) {
    --decoder.dcZeroRun[plane];
  } else {
    const int token = DecodeSymbol(r, t.dcTree[plane], t.dcLookup[plane]);
    if (token == kEndOfBlockToken) {
      block.left->flag = block.above->flag = 0;
      // An end of block in place of the DC ends the whole block, before the pending AC run is
      // looked at or counted down.
      return EndBlock(decoder, block, 0);
    }
    if (token == kZeroToken) {
      // The length includes this block, so a run of 3 leaves 2 for later blocks of the same plane
      // type, even in following macroblocks.
      decoder.dcZeroRun[plane] = ReadBlockRunLength(r) - 1;
    } else {
      block.coefficients[0] = static_cast<std::int16_t>(ReadValueHuffman(r, token));
      context = ContextAfterToken(token);
    }
  }
  block.left->flag = block.above->flag = context != 0;
  if (decoder.acEndRun[plane] > 0) {
    --decoder.acEndRun[plane];
    return EndBlock(decoder, block, 1);
  }
  int position = 1;
  while (position < 64) {
    const int band = decoder.bands[position];
    const int token = DecodeSymbol(r, t.acTree[context][plane][band], t.acLookup[context][plane][band]);
    if (token == kEndOfBlockToken) {
      // Only an end of block at the first AC position is followed by a run length; a later one
      // ends this block alone.
      if (position == 1) decoder.acEndRun[plane] = ReadBlockRunLength(r) - 1;
      break;
    }
    if (token == kZeroToken) {
      const int set = position < 6 ? 0 : 1;
      int run = DecodeSymbol(r, t.runTree[set], t.runLookup[set]);
      if (run == kHuffmanRunEscape) run += static_cast<int>(HuffmanBitsRead(r, 6));
      // Unlike the boolean path, the token after a run is read from a full tree with context 0. A
      // run reaching 64 or beyond stops the loop, and EndBlock limits the position.
      position += run + 1;
      context = 0;
      continue;
    }
    block.coefficients[decoder.positions[position]] = static_cast<std::int16_t>(ReadValueHuffman(r, token));
    context = ContextAfterToken(token);
    ++position;
  }
  EndBlock(decoder, block, position);
}

}  // namespace

TokenRecord ReadTokenBool(BoolDecoder& d, const std::uint8_t* p04, const std::uint8_t* p510, const std::uint8_t* run,
                          bool dc, bool afterZero) {
  TokenRecord r;
  // After a zero run P0 is not in the stream, so the test of afterZero must come first to keep the
  // decoder from reading it.
  if (!afterZero && !BoolDecoderRead(d, p04[0])) {
    if (dc) return r;
    if (!BoolDecoderRead(d, p04[1])) {
      r.token = kEndOfBlockToken;
      return r;
    }
    r.extra = ReadZeroRunBool(d, run);
    return r;
  }
  r.token = ReadNonZeroTokenBool(d, p04, p510);
  r.extra = ReadExtraBool(d, r.token);
  return r;
}

const TokenBands kBoolTokenBands = MakeBands(false);
const TokenBands kHuffmanTokenBands = MakeBands(true);

// A two-bit selector picks the ranges 1, 2, 3..6 or, with one more bit, 7..10 and 11..74. Selector
// 2 followed by the bits 01 gives 4.
int ReadBlockRunLength(HuffmanBitReader& r) {
  switch (HuffmanBitsRead(r, 2)) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 3 + static_cast<int>(HuffmanBitsRead(r, 2));
    default:
      return HuffmanBitRead(r) ? 11 + static_cast<int>(HuffmanBitsRead(r, 6))
                               : 7 + static_cast<int>(HuffmanBitsRead(r, 2));
  }
}

void ReadMacroblockTokensBool(DecoderState& decoder) {
  // Works on a local copy that is stored back after the last block; without that the next
  // macroblock would start from the old stream position.
  BoolDecoder d = *decoder.tokenDecoder;
  for (int b = 0; b < kDecoderBlocks; ++b) ReadBlockBool(decoder, d, decoder.blocks[b], PlaneType(b));
  *decoder.tokenDecoder = d;
}

void ReadMacroblockTokensHuffman(DecoderState& decoder) {
  // Only the bit reader is copied; the pending runs are updated directly in the decoder.
  HuffmanBitReader r = decoder.huffman;
  for (int b = 0; b < kDecoderBlocks; ++b) ReadBlockHuffman(decoder, r, decoder.blocks[b], PlaneType(b));
  decoder.huffman = r;
}

}  // namespace vp6
