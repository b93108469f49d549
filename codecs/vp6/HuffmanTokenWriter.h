#pragma once
// The Huffman-coded token partition: codes from the current token probabilities.

#include <cstdint>

#include "codecs/vp6/BitstreamEncoder.h"
#include "codecs/vp6/HuffmanTree.h"

namespace vp6 {

struct HuffmanCodes {
  std::uint32_t code[kTokenCount] = {};  // by token, or by run symbol 0..8
  std::uint8_t length[kTokenCount] = {};
};

struct HuffmanTables {
  HuffmanCodes dc[kPlaneTypes];
  HuffmanCodes run[2];
  HuffmanCodes ac[kPlaneTypes][kTokenContexts][kCoefficientBands];
};

void BuildHuffmanTables(const CoefficientModel& model, HuffmanTables& tables);
// Gives every leaf below node its code (left 0, right 1) and length.
void AssignHuffmanCodes(const HuffmanNode* tree, int node, std::uint32_t* codes, std::uint8_t* lengths,
                        std::uint32_t code, int depth);
// One token record into the Huffman partition; position is 0 for the DC, else the scan index, and
// advances past a zero run.
void WriteHuffmanToken(BitstreamEncoder& encoder, const TokenRecord& record, const std::uint32_t* codes,
                       const std::uint8_t* lengths, const std::uint32_t* runCodes, const std::uint8_t* runLengths,
                       int& position);
// Coefficient models and macroblock modes into the first partition, tokens into the Huffman one.
// Returns false when the token records run out before the last block.
bool WriteHuffmanCoefficients(BitstreamEncoder& encoder);

}  // namespace vp6
