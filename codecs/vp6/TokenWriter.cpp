#include "codecs/vp6/TokenWriter.h"

namespace vp6 {

const CategoryBits kCategoryBits[6] = {
    {1, {159}},
    {2, {165, 145}},
    {3, {173, 148, 140}},
    {4, {176, 155, 140, 135}},
    {5, {180, 157, 141, 134, 130}},
    {11, {254, 254, 243, 230, 196, 177, 153, 140, 133, 130, 129}},
};

namespace {

void WriteZeroRun(BoolEncoder& coder, int run, const std::uint8_t* r) {
  if (run < 4) {
    BoolEncodeBit(coder, 0, r[0]);
    if (run < 2) {
      BoolEncodeBit(coder, 0, r[1]);
      BoolEncodeBit(coder, run, r[2]);
    } else {
      BoolEncodeBit(coder, 1, r[1]);
      BoolEncodeBit(coder, run - 2, r[3]);
    }
    return;
  }
  BoolEncodeBit(coder, 1, r[0]);
  if (run < 8) {
    BoolEncodeBit(coder, 0, r[4]);
    if (run < 6) {
      BoolEncodeBit(coder, 0, r[5]);
      BoolEncodeBit(coder, run - 4, r[6]);
    } else {
      BoolEncodeBit(coder, 1, r[5]);
      BoolEncodeBit(coder, run - 6, r[7]);
    }
    return;
  }
  BoolEncodeBit(coder, 1, r[4]);
  for (int bit = 0; bit < 6; ++bit) BoolEncodeBit(coder, ((run - 8) >> bit) & 1, r[8 + bit]);
}

// Tokens ONE..category 6 below the P0 node; p(k) is node probability Pk.
void WriteValueToken(BoolEncoder& coder, int token, const std::uint8_t* p04, const std::uint8_t* p510) {
  const auto p = [&](int node) { return node < 5 ? p04[node] : p510[node - 5]; };
  if (token == kOneToken) {
    BoolEncodeBit(coder, 0, p(2));
    return;
  }
  BoolEncodeBit(coder, 1, p(2));
  if (token <= kFourToken) {
    BoolEncodeBit(coder, 0, p(3));
    if (token == 2) {
      BoolEncodeBit(coder, 0, p(4));
      return;
    }
    BoolEncodeBit(coder, 1, p(4));
    BoolEncodeBit(coder, token == 4, p(5));
    return;
  }
  BoolEncodeBit(coder, 1, p(3));
  if (token <= 6) {
    BoolEncodeBit(coder, 0, p(6));
    BoolEncodeBit(coder, token == 6, p(7));
  } else if (token <= 8) {
    BoolEncodeBit(coder, 1, p(6));
    BoolEncodeBit(coder, 0, p(8));
    BoolEncodeBit(coder, token == 8, p(9));
  } else {
    BoolEncodeBit(coder, 1, p(6));
    BoolEncodeBit(coder, 1, p(8));
    BoolEncodeBit(coder, token == 10, p(10));
  }
}

}  // namespace

void WriteToken(BoolEncoder& coder, const TokenRecord& record, const std::uint8_t* nodes5to10,
                const std::uint8_t* nodes0to4, const std::uint8_t* runProbabilities, int& scanIndex,
                bool afterZero) {
  const int token = record.token;
  if (token == kZeroToken) {
    BoolEncodeBit(coder, 0, nodes0to4[0]);
    if (scanIndex == 0) return;
    BoolEncodeBit(coder, 1, nodes0to4[1]);
    scanIndex += record.extra;
    WriteZeroRun(coder, record.extra, runProbabilities);
    return;
  }
  if (token == kEndOfBlockToken) {
    BoolEncodeBit(coder, 0, nodes0to4[0]);
    BoolEncodeBit(coder, 0, nodes0to4[1]);
    return;
  }
  if (!afterZero) BoolEncodeBit(coder, 1, nodes0to4[0]);
  WriteValueToken(coder, token, nodes0to4, nodes5to10);
  if (token >= kCategory1Token) {
    const CategoryBits& bits = kCategoryBits[token - kCategory1Token];
    const int offset = record.extra >> 1;
    for (int i = 0; i < bits.count; ++i)
      BoolEncodeBit(coder, (offset >> (bits.count - 1 - i)) & 1, bits.probabilities[i]);
  }
  BoolEncodeBit(coder, record.extra & 1, 128);
}

}  // namespace vp6
