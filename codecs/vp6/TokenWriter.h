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

// nodes5to10: P5..P10; nodes0to4: P0..P4; runProbabilities: R0..R13 of the run set.
// scanIndex advances by the run of a ZERO; afterZero leaves out the P0 decision.
void WriteToken(BoolEncoder& coder, const TokenRecord& record, const std::uint8_t* nodes5to10,
                const std::uint8_t* nodes0to4, const std::uint8_t* runProbabilities, int& scanIndex,
                bool afterZero);

}  // namespace vp6
