#pragma once
// Huffman codes derived from the token and zero-run tree probabilities (encoder and decoder).

#include <cstdint>

namespace vp6 {

// Internal node k: children as codes (odd: leaf 2i + 1, even: node 2k); node 0 is the root.
struct HuffmanNode {
  std::uint16_t child[2];
};

inline constexpr int kHuffmanLookupBits = 6;

// 11 node probabilities -> 12 leaf weights, indexed by token (end of block last).
void TokenLeafProbabilities(const std::uint8_t* nodes, std::uint32_t* weights);
// 8 run-tree node probabilities R0..R7 -> 9 weights (run values 0..7, then the escape).
void RunLeafProbabilities(const std::uint8_t* nodes, std::uint32_t* weights);
// nodes receives leafCount - 1 internal nodes; a zero weight counts as 1.
void BuildHuffmanTree(HuffmanNode* nodes, const std::uint32_t* weights, int leafCount);
// Entry for every 6-bit value: the code reached (low six bits) and the bits used (bits 12 and up).
void BuildHuffmanLookup(const HuffmanNode* tree, std::uint16_t* lookup);

}  // namespace vp6
