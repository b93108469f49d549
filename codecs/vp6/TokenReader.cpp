#include "codecs/vp6/TokenReader.h"

#include <algorithm>

#include "codecs/vp6/TokenRecord.h"
#include "codecs/vp6/TokenWriter.h"

namespace vp6 {
namespace {

constexpr int kTokenBase[11] = {0, 1, 2, 3, 4, 5, 7, 11, 19, 35, 67};
constexpr int kHuffmanRunEscape = 8;
constexpr int kLastPosition = 63;

TokenBands MakeBands(bool huffman) {
  TokenBands bands{};
  bands[0] = -1;
  for (int i = 1; i < 65; ++i) {
    const int band = i == 64 ? 7 : CoefficientBand(i);
    bands[i] = static_cast<std::int8_t>(huffman ? std::min(band, 3) : band);
  }
  return bands;
}

int PlaneType(int block) { return block < 4 ? 0 : 1; }

int ExtraBits(int token) { return token >= kCategory1Token ? kCategoryBits[token - kCategory1Token].count : 0; }

int ReadNonZeroTokenBool(BoolDecoder& d, const std::uint8_t* p04, const std::uint8_t* p510) {
  const auto p = [&](int node) { return node < 5 ? p04[node] : p510[node - 5]; };
  if (!BoolDecoderRead(d, p(2))) return kOneToken;
  if (!BoolDecoderRead(d, p(3))) return !BoolDecoderRead(d, p(4)) ? 2 : 3 + BoolDecoderRead(d, p(5));
  if (!BoolDecoderRead(d, p(6))) return 5 + BoolDecoderRead(d, p(7));
  if (!BoolDecoderRead(d, p(8))) return 7 + BoolDecoderRead(d, p(9));
  return 9 + BoolDecoderRead(d, p(10));
}

// Zeros before the next coefficient, less one: 0..71.
int ReadZeroRunBool(BoolDecoder& d, const std::uint8_t* run) {
  if (!BoolDecoderRead(d, run[0]))
    return !BoolDecoderRead(d, run[1]) ? BoolDecoderRead(d, run[2]) : 2 + BoolDecoderRead(d, run[3]);
  if (!BoolDecoderRead(d, run[4]))
    return !BoolDecoderRead(d, run[5]) ? 4 + BoolDecoderRead(d, run[6]) : 6 + BoolDecoderRead(d, run[7]);
  int length = 8;
  for (int bit = 0; bit < 6; ++bit) length += BoolDecoderRead(d, run[8 + bit]) << bit;
  return length;
}

int ReadValueHuffman(HuffmanBitReader& r, int token) {
  const int bits = ExtraBits(token);
  const int offset = bits ? static_cast<int>(HuffmanBitsRead(r, bits)) : 0;
  return TokenValue({token, (offset << 1) | HuffmanBitRead(r)});
}

// Ends the block at position (at most 63: a run past the last position ends it there).
void EndBlock(const DecoderState& decoder, DecoderBlock& block, int position) {
  block.countIndex = decoder.scan.countIndex[std::min(position, kLastPosition)];
}

void ReadBlockBool(DecoderState& decoder, BoolDecoder& d, DecoderBlock& block, int plane) {
  const CoefficientModel& model = decoder.models.coefficients;
  const int dcContext = block.left->flag + block.above->flag;
  const TokenRecord dc = ReadTokenBool(d, model.dcContext[plane][dcContext], model.dc[plane] + 5, nullptr, true, false);
  block.coefficients[0] = static_cast<std::int16_t>(TokenValue(dc));
  int context = ContextAfterToken(dc.token);
  block.left->flag = block.above->flag = context != 0;
  bool afterZero = false;
  int position = 1;
  while (position < 64) {
    const std::uint8_t* p = model.ac[plane][context][decoder.bands[position]];
    const TokenRecord t = ReadTokenBool(d, p, p + 5, model.run[position < 6 ? 0 : 1], false, afterZero);
    if (t.token == kEndOfBlockToken) break;
    context = ContextAfterToken(t.token);
    afterZero = t.token == kZeroToken;
    if (afterZero) {
      position += t.extra + 1;
      continue;
    }
    block.coefficients[decoder.positions[position]] = static_cast<std::int16_t>(TokenValue(t));
    ++position;
  }
  EndBlock(decoder, block, position);
}

void ReadBlockHuffman(DecoderState& decoder, DecoderBlock& block, int plane) {
  HuffmanBitReader& r = decoder.huffman;
  const TokenHuffmanTables& t = *decoder.huffmanTables;
  int context = 0;
  if (decoder.dcZeroRun[plane] > 0) {
    --decoder.dcZeroRun[plane];
  } else {
    const int token = HuffmanDecodeSymbol(r, t.dcTree[plane], t.dcLookup[plane]);
    if (token == kEndOfBlockToken) {
      block.left->flag = block.above->flag = 0;
      return EndBlock(decoder, block, 0);
    }
    if (token == kZeroToken) {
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
    const int token = HuffmanDecodeSymbol(r, t.acTree[context][plane][band], t.acLookup[context][plane][band]);
    if (token == kEndOfBlockToken) {
      if (position == 1) decoder.acEndRun[plane] = ReadBlockRunLength(r) - 1;
      break;
    }
    if (token == kZeroToken) {
      const int set = position < 6 ? 0 : 1;
      int run = HuffmanDecodeSymbol(r, t.runTree[set], t.runLookup[set]);
      if (run == kHuffmanRunEscape) run += static_cast<int>(HuffmanBitsRead(r, 6));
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
  int offset = 0;
  if (r.token >= kCategory1Token) {
    const CategoryBits& bits = kCategoryBits[r.token - kCategory1Token];
    for (int i = 0; i < bits.count; ++i) offset = (offset << 1) | BoolDecoderRead(d, bits.probabilities[i]);
  }
  r.extra = (offset << 1) | BoolDecoderRead(d, 128);
  return r;
}

int TokenValue(const TokenRecord& record) {
  if (record.token == kZeroToken || record.token == kEndOfBlockToken) return 0;
  const int value = kTokenBase[record.token] + (record.extra >> 1);
  return record.extra & 1 ? -value : value;
}

const TokenBands kBoolTokenBands = MakeBands(false);
const TokenBands kHuffmanTokenBands = MakeBands(true);

int HuffmanDecodeSymbol(HuffmanBitReader& r, const HuffmanNode* tree, const std::uint16_t* lookup) {
  const std::uint16_t entry = lookup[HuffmanBitsPeek(r, kHuffmanLookupBits)];
  HuffmanBitsSkip(r, entry >> 12);
  int code = entry & 63;
  while (!(code & 1)) code = tree[code >> 1].child[HuffmanBitRead(r)];
  return code >> 1;
}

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
  BoolDecoder d = *decoder.tokenDecoder;
  for (int b = 0; b < kDecoderBlocks; ++b) ReadBlockBool(decoder, d, decoder.blocks[b], PlaneType(b));
  *decoder.tokenDecoder = d;
}

void ReadMacroblockTokensHuffman(DecoderState& decoder) {
  for (int b = 0; b < kDecoderBlocks; ++b) ReadBlockHuffman(decoder, decoder.blocks[b], PlaneType(b));
}

}  // namespace vp6
