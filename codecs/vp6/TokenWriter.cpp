/*
 * Holds the offset-bit table shared by token reading and writing, and chooses the counting or the
 * writing coder once per token, outside the templated token walk.
 */
#include "codecs/vp6/TokenWriter.h"

#include "codecs/vp6/BitCost.h"

namespace vp6 {

// Indexed by token - kCategory1Token. Three bits in category 3 cover offsets 0..7, so values
// 11..18, just short of the next start.
const CategoryBits kCategoryBits[6] = {
    {1, {159}},
    {2, {165, 145}},
    {3, {173, 148, 140}},
    {4, {176, 155, 140, 135}},
    {5, {180, 157, 141, 134, 130}},
    {11, {254, 254, 243, 230, 196, 177, 153, 140, 133, 130, 129}},
};

void WriteToken(BoolEncoder& coder, const TokenRecord& record, const std::uint8_t* nodes5to10,
                const std::uint8_t* nodes0to4, const std::uint8_t* runProbabilities, int& scanIndex,
                bool afterZero) {
  if (coder.costCounting) {
    CostCoder counting{coder};
    WriteTokenWith(counting, record, nodes5to10, nodes0to4, runProbabilities, scanIndex, afterZero);
    return;
  }
  RegisterCoder registers(coder);
  WriteTokenWith(registers, record, nodes5to10, nodes0to4, runProbabilities, scanIndex, afterZero);
}

}  // namespace vp6
