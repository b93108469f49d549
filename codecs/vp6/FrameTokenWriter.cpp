#include "codecs/vp6/FrameTokenWriter.h"

#include "codecs/vp6/CoefficientModelUpdate.h"
#include "codecs/vp6/MacroblockModeWriter.h"
#include "codecs/vp6/TokenWriter.h"

namespace vp6 {

bool WriteFrameTokens(BitstreamEncoder& encoder) {
  BoolEncoder& coder = UsesSeparatePartitions(encoder.header) ? encoder.second : encoder.first;
  WriteCoefficientModels(encoder);
  CoefficientModel& model = encoder.coefficients;
  ComputeDcContextProbabilities(model);
  const MacroblockGrid& grid = encoder.grid;
  const std::vector<TokenRecord>& tokens = encoder.tokens;
  std::size_t t = 0;
  for (int row = kGridBorder; row < grid.rows - kGridBorder; ++row)
    for (int column = kGridBorder; column < grid.columns - kGridBorder; ++column) {
      if (!encoder.header.keyFrame) WriteMacroblockModes(encoder, row, column);
      for (int block = 0; block < 6; ++block) {
        const int plane = block < 4 ? 0 : 1;
        if (t >= tokens.size()) return false;
        const TokenRecord& dc = tokens[t++];
        int index = 0;
        WriteToken(coder, dc, model.dc[plane] + 5, model.dcContext[plane][dc.aboveFlag + dc.leftFlag], model.run[0],
                   index, false);
        int context = ContextAfterToken(dc.token);
        for (int i = 1; i < 64;) {
          if (t >= tokens.size()) return false;
          const TokenRecord& record = tokens[t++];
          const std::uint8_t* p = model.ac[plane][context][CoefficientBand(i)];
          index = i;
          WriteToken(coder, record, p + 5, p, model.run[RunSet(i)], index, i >= 2 && context == 0);
          context = ContextAfterToken(record.token);
          if (record.token == kEndOfBlockToken) break;
          i = index + 1;
        }
      }
    }
  return true;
}

}  // namespace vp6
