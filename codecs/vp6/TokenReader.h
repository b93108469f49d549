#pragma once
// Reading the DCT tokens of a macroblock's six blocks, boolean- or Huffman-coded, into the block
// records: each coefficient at its storage index, and the block's count index.

#include <array>
#include <cstdint>

#include "codecs/vp6/DecoderState.h"
#include "codecs/vp6/HuffmanBitReader.h"
#include "codecs/vp6/HuffmanTree.h"
#include "codecs/vp6/TokenRecord.h"

namespace vp6 {

// Scan position -> AC band, index 0..64 (-1 for the DC).
using TokenBands = std::array<std::int8_t, 65>;
extern const TokenBands kBoolTokenBands;
extern const TokenBands kHuffmanTokenBands;

void ReadMacroblockTokensBool(DecoderState& decoder);
// One boolean-coded token with node probabilities P0..P4 and P5..P10 and the zero-run set, in the
// writer's record form: the extra word of a value ((offset << 1) | sign), the zeros less one of an
// AC ZERO. A DC (dc true) has no end of block; afterZero starts at P2.
TokenRecord ReadTokenBool(BoolDecoder& decoder, const std::uint8_t* nodes0to4, const std::uint8_t* nodes5to10,
                          const std::uint8_t* run, bool dc, bool afterZero);
// The signed coefficient of a token record (0 for ZERO and end of block).
inline int TokenValue(const TokenRecord& record) {
  constexpr int kTokenBase[11] = {0, 1, 2, 3, 4, 5, 7, 11, 19, 35, 67};
  if (record.token == kZeroToken || record.token == kEndOfBlockToken) return 0;
  const int value = kTokenBase[record.token] + (record.extra >> 1);
  return record.extra & 1 ? -value : value;
}
void ReadMacroblockTokensHuffman(DecoderState& decoder);
// The length 1..74 of a run of blocks with a zero DC or without AC coefficients.
int ReadBlockRunLength(HuffmanBitReader& reader);

}  // namespace vp6
