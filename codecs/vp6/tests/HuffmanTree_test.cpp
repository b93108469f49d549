#include "codecs/vp6/HuffmanTree.h"

#include <gtest/gtest.h>

#include <vector>

#include "codecs/vp6/HuffmanTokenWriter.h"

namespace vp6 {
namespace {

TEST(HuffmanTree, EqualWeightsBuildByTheInsertionRule) {
  // Equal weights: the newest insertion sorts first, so the list starts 3, 2, 1, 0.
  const std::uint32_t weights[4] = {10, 10, 10, 10};
  HuffmanNode nodes[3];
  BuildHuffmanTree(nodes, weights, 4);
  // Node 2 = (leaf 3, leaf 2) weight 20 goes behind leaves 1, 0; node 1 = (leaf 1, leaf 0);
  // node 1 (20) is inserted before node 2 (20): root = (node 1, node 2).
  EXPECT_EQ(nodes[2].child[0], 7);
  EXPECT_EQ(nodes[2].child[1], 5);
  EXPECT_EQ(nodes[1].child[0], 3);
  EXPECT_EQ(nodes[1].child[1], 1);
  EXPECT_EQ(nodes[0].child[0], 2);
  EXPECT_EQ(nodes[0].child[1], 4);
}

TEST(HuffmanTree, ZeroWeightLeafStillGetsACode) {
  const std::uint32_t weights[3] = {0, 100, 50};
  HuffmanNode nodes[2];
  BuildHuffmanTree(nodes, weights, 3);
  std::uint32_t codes[3] = {};
  std::uint8_t lengths[3] = {};
  AssignHuffmanCodes(nodes, 0, codes, lengths, 0, 0);
  EXPECT_EQ(lengths[0], 2);
  EXPECT_EQ(lengths[2], 2);
  EXPECT_EQ(lengths[1], 1);
  EXPECT_NE(codes[0], codes[2]);
}

// Codes of a token tree decode back through the six-bit lookup and single-bit steps.
TEST(HuffmanTree, LookupDecodesEveryTokenCode) {
  const std::uint8_t nodes[11] = {90, 30, 200, 128, 60, 250, 2, 128, 128, 1, 254};
  std::uint32_t weights[12];
  TokenLeafProbabilities(nodes, weights);
  EXPECT_EQ(weights[11], (90u * 30u) >> 8);
  HuffmanNode tree[11];
  BuildHuffmanTree(tree, weights, 12);
  std::uint32_t codes[12];
  std::uint8_t lengths[12];
  AssignHuffmanCodes(tree, 0, codes, lengths, 0, 0);
  std::uint16_t lookup[64];
  BuildHuffmanLookup(tree, lookup);
  for (int token = 0; token < 12; ++token) {
    // The code followed by zero bits, read the way the decoder reads it.
    const int length = lengths[token];
    const std::uint64_t bits = std::uint64_t{codes[token]} << (40 - length);
    int used = lookup[(bits >> 34) & 63] >> 12;
    int code = lookup[(bits >> 34) & 63] & 63;
    while (!(code & 1)) code = tree[code >> 1].child[(bits >> (39 - used++)) & 1];
    EXPECT_EQ(code >> 1, token);
    EXPECT_EQ(used, length);
  }
}

TEST(HuffmanTree, RunLeafWeightsFollowTheRunTree) {
  const std::uint8_t r[8] = {128, 64, 32, 200, 100, 50, 10, 240};
  std::uint32_t w[9];
  RunLeafProbabilities(r, w);
  EXPECT_EQ(w[0], (((128u * 64) >> 8) * 32) >> 8);
  EXPECT_EQ(w[3], (((128u * 191) >> 8) * 55) >> 8);
  EXPECT_EQ(w[8], (127u * 155) >> 8);
}

}  // namespace
}  // namespace vp6
