/*
 * Writes the coefficient part of a frame through a boolean coder. The models go out first, then a
 * callback pulls token records from a cursor for one block at a time. The tokens share the first
 * partition with the models' encoder unless the header asks for separate partitions.
 */
#include "codecs/vp6/FrameTokenWriter.h"

#include "codecs/vp6/CoefficientModelUpdate.h"
#include "codecs/vp6/MacroblockWalk.h"
#include "codecs/vp6/TokenWriter.h"

namespace vp6 {
namespace {

// One block's records; false when they ran out.
template <typename Coder>
bool WriteBlockTokens(Coder& coder, const CoefficientModel& model, int plane, TokenCursor& cursor) {
  const TokenRecord* dc = cursor.Take();
  if (!dc) return false;
  int index = 0;
  WriteTokenWith(coder, *dc, model.dc[plane] + 5, model.dcContext[plane][dc->aboveFlag + dc->leftFlag], model.run[0],
                 index, false);
  int context = ContextAfterToken(dc->token);
  for (int i = 1; i < 64;) {
    const TokenRecord* record = cursor.Take();
    if (!record) return false;
    const std::uint8_t* p = model.ac[plane][context][CoefficientBand(i)];
    index = i;
    WriteTokenWith(coder, *record, p + 5, p, model.run[RunSet(i)], index, i >= 2 && context == 0);
    context = ContextAfterToken(record->token);
    if (record->token == kEndOfBlockToken) break;
    // index was set to i before the token was written and is read back here, so a token that
    // covers several positions moves the loop past them all.
    i = index + 1;
  }
  return true;
}

}  // namespace

bool WriteFrameTokens(BitstreamEncoder& encoder) {
  BoolEncoder& coder = UsesSeparatePartitions(encoder.header) ? encoder.second : encoder.first;
  WriteCoefficientModels(encoder);
  CoefficientModel& model = encoder.coefficients;
  // Must come before the first block, whose DC token reads model.dcContext.
  ComputeDcContextProbabilities(model);
  return WriteCodedMacroblocks(encoder, [&](int plane, TokenCursor& cursor) {
    if (coder.costCounting) {
      CostCoder counting{coder};
      return WriteBlockTokens(counting, model, plane, cursor);
    }
    RegisterCoder registers(coder);
    return WriteBlockTokens(registers, model, plane, cursor);
  });
}

}  // namespace vp6
