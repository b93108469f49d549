#pragma once
// Boolean coding of one DCT token: the token tree, the category offset bits and the zero-run tree.

#include <cstdint>

#include "codecs/vp6/BoolEncoder.h"
#include "codecs/vp6/TokenRecord.h"

namespace vp6 {

// Fixed probabilities of the category offset bits, most significant bit first.
struct CategoryBits {
  int count;
  std::uint8_t probabilities[11];
};
extern const CategoryBits kCategoryBits[6];

namespace token_writer_detail {

template <typename Coder>
[[gnu::always_inline]] inline void WriteZeroRun(Coder& coder, int run, const std::uint8_t* r) {
  if (run < 4) {
    coder.Bit(0, r[0]);
    if (run < 2) {
      coder.Bit(0, r[1]);
      coder.Bit(run, r[2]);
    } else {
      coder.Bit(1, r[1]);
      coder.Bit(run - 2, r[3]);
    }
    return;
  }
  coder.Bit(1, r[0]);
  if (run < 8) {
    coder.Bit(0, r[4]);
    if (run < 6) {
      coder.Bit(0, r[5]);
      coder.Bit(run - 4, r[6]);
    } else {
      coder.Bit(1, r[5]);
      coder.Bit(run - 6, r[7]);
    }
    return;
  }
  coder.Bit(1, r[4]);
  for (int bit = 0; bit < 6; ++bit) coder.Bit(((run - 8) >> bit) & 1, r[8 + bit]);
}

// Tokens ONE..category 6 below the P0 node; p(k) is node probability Pk.
template <typename Coder>
[[gnu::always_inline]] inline void WriteValueToken(Coder& coder, int token, const std::uint8_t* p04, const std::uint8_t* p510) {
  const auto p = [&](int node) { return node < 5 ? p04[node] : p510[node - 5]; };
  if (token == kOneToken) {
    coder.Bit(0, p(2));
    return;
  }
  coder.Bit(1, p(2));
  if (token <= kFourToken) {
    coder.Bit(0, p(3));
    if (token == 2) {
      coder.Bit(0, p(4));
      return;
    }
    coder.Bit(1, p(4));
    coder.Bit(token == 4, p(5));
    return;
  }
  coder.Bit(1, p(3));
  if (token <= 6) {
    coder.Bit(0, p(6));
    coder.Bit(token == 6, p(7));
  } else if (token <= 8) {
    coder.Bit(1, p(6));
    coder.Bit(0, p(8));
    coder.Bit(token == 8, p(9));
  } else {
    coder.Bit(1, p(6));
    coder.Bit(1, p(8));
    coder.Bit(token == 10, p(10));
  }
}

}  // namespace token_writer_detail

// nodes5to10: P5..P10; nodes0to4: P0..P4; runProbabilities: R0..R13 of the run set.
// scanIndex advances by the run of a ZERO; afterZero leaves out the P0 decision. Coder: a
// RegisterCoder or a CostCoder.
template <typename Coder>
[[gnu::always_inline]] inline void WriteTokenWith(Coder& coder, const TokenRecord& record, const std::uint8_t* nodes5to10,
                    const std::uint8_t* nodes0to4, const std::uint8_t* runProbabilities, int& scanIndex,
                    bool afterZero) {
  const int token = record.token;
  if (token == kZeroToken) {
    coder.Bit(0, nodes0to4[0]);
    if (scanIndex == 0) return;
    coder.Bit(1, nodes0to4[1]);
    scanIndex += record.extra;
    token_writer_detail::WriteZeroRun(coder, record.extra, runProbabilities);
    return;
  }
  if (token == kEndOfBlockToken) {
    coder.Bit(0, nodes0to4[0]);
    coder.Bit(0, nodes0to4[1]);
    return;
  }
  if (!afterZero) coder.Bit(1, nodes0to4[0]);
  token_writer_detail::WriteValueToken(coder, token, nodes0to4, nodes5to10);
  if (token >= kCategory1Token) {
    const CategoryBits& bits = kCategoryBits[token - kCategory1Token];
    const int offset = record.extra >> 1;
    for (int i = 0; i < bits.count; ++i) coder.Bit((offset >> (bits.count - 1 - i)) & 1, bits.probabilities[i]);
  }
  coder.Bit(record.extra & 1, 128);
}


// The same on a coder of either kind.
void WriteToken(BoolEncoder& coder, const TokenRecord& record, const std::uint8_t* nodes5to10,
                const std::uint8_t* nodes0to4, const std::uint8_t* runProbabilities, int& scanIndex,
                bool afterZero);

}  // namespace vp6
