#pragma once
// Reading the DCT tokens of a macroblock's six blocks, boolean- or Huffman-coded, into the block
// records: each coefficient at its storage index, and the block's count index.

#include <array>
#include <cstdint>

#include "codecs/vp6/DecoderState.h"
#include "codecs/vp6/HuffmanBitReader.h"
#include "codecs/vp6/HuffmanTree.h"

namespace vp6 {

// Scan position -> AC band, index 0..64 (-1 for the DC).
using TokenBands = std::array<std::int8_t, 65>;
extern const TokenBands kBoolTokenBands;
extern const TokenBands kHuffmanTokenBands;

void ReadMacroblockTokensBool(DecoderState& decoder);
void ReadMacroblockTokensHuffman(DecoderState& decoder);
int HuffmanDecodeSymbol(HuffmanBitReader& reader, const HuffmanNode* tree, const std::uint16_t* lookup);
// The length 1..74 of a run of blocks with a zero DC or without AC coefficients.
int ReadBlockRunLength(HuffmanBitReader& reader);

}  // namespace vp6
