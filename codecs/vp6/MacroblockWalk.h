#pragma once
// The frame's coded macroblocks in raster order, as both token writers walk them: the modes of an
// inter frame's macroblock, then its six blocks' token records.

#include "codecs/vp6/BitstreamEncoder.h"
#include "codecs/vp6/MacroblockModeWriter.h"

namespace vp6 {

struct TokenCursor {
  const TokenRecord* next;
  const TokenRecord* end;
  // Null when the records have run out.
  const TokenRecord* Take() { return next < end ? next++ : nullptr; }
};

// writeBlock(plane, cursor) writes one block and returns false when the records ran out.
template <typename WriteBlock>
bool WriteCodedMacroblocks(BitstreamEncoder& encoder, WriteBlock&& writeBlock) {
  const MacroblockGrid& grid = encoder.grid;
  TokenCursor cursor{encoder.tokens.data(), encoder.tokens.data() + encoder.tokens.size()};
  for (int row = kGridBorder; row < grid.rows - kGridBorder; ++row)
    for (int column = kGridBorder; column < grid.columns - kGridBorder; ++column) {
      if (!encoder.header.keyFrame) WriteMacroblockModes(encoder, row, column);
      for (int block = 0; block < 6; ++block)
        if (!writeBlock(block < 4 ? 0 : 1, cursor)) return false;
    }
  return true;
}

}  // namespace vp6
