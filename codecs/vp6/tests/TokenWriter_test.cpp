/*
 * Codes one fixed list of token records with the boolean encoder and decodes the bytes again,
 * under 50 random sets of probabilities. Both passes walk the list in the same order with the same
 * probabilities, start index and zero flag, since a difference in one of them could put the
 * decoder out of step for the tokens that follow.
 */
#include "codecs/vp6/TokenWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/vp6/BoolDecoder.h"
#include "codecs/vp6/TokenReader.h"

namespace vp6 {
namespace {

struct Coded {
  TokenRecord record;
  int index;
  bool afterZero;
};

// Every token kind, the longest zero run (63 positions: r = 62, coded as 8 + the six bits of 54),
// the run boundaries of the tree and the largest category 6 offset, at random probabilities.
TEST(TokenWriter, TokensRoundTripThroughTheDecodersTokenReader) {
  std::vector<Coded> cases = {
      {{kZeroToken, 0}, 0, false},   {{kOneToken, 1}, 0, false},         {{kEndOfBlockToken, 0}, 1, false},
      {{kCategory6Token, (2047 << 1) | 1}, 5, false},                    {{9, (31 << 1)}, 7, true},
  };
  for (int r : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 40, 62}) cases.push_back({{kZeroToken, r}, 1, false});
  for (int token = 1; token <= 10; ++token)
    for (int sign = 0; sign < 2; ++sign) {
      const int offsetBits = token < kCategory1Token ? 0 : kCategoryBits[token - kCategory1Token].count;
      // The mask 0x15 sets alternate offset bits: five offset bits give 21, so extra is 42 or,
      // with the sign, 43.
      cases.push_back({{token, ((((1 << offsetBits) - 1) & 0x15) << 1) | sign}, 3, token % 2 == 0});
    }
  std::mt19937 rng(11);
  for (int trial = 0; trial < 50; ++trial) {
    std::uint8_t nodes[11], run[14];
    for (auto& p : nodes) p = static_cast<std::uint8_t>(1 + rng() % 255);
    for (auto& p : run) p = static_cast<std::uint8_t>(1 + rng() % 255);
    std::vector<std::uint8_t> buffer(4096);
    BoolEncoder coder;
    BoolEncoderStart(coder, buffer.data(), buffer.size());
    for (const Coded& c : cases) {
      int index = c.index;
      WriteToken(coder, c.record, nodes + 5, nodes, run, index, c.afterZero);
      // A zero run after index 0 moves index on to its last zero: from 1 with extra 62 to 63.
      ASSERT_EQ(index, c.index + (c.record.token == kZeroToken && c.index > 0 ? c.record.extra : 0));
    }
    // The decoder is given only coder.position bytes, so the flush has to come before it starts.
    BoolEncoderFlush(coder);
    BoolDecoder decoder;
    BoolDecoderStart(decoder, buffer.data(), coder.position);
    for (const Coded& c : cases) {
      const TokenRecord read = ReadTokenBool(decoder, nodes, nodes + 5, run, c.index == 0, c.afterZero);
      ASSERT_EQ(read.token, c.record.token) << trial;
      ASSERT_EQ(read.extra, c.index == 0 && c.record.token == kZeroToken ? 0 : c.record.extra) << trial;
    }
  }
}

}  // namespace
}  // namespace vp6
