/*
 * Measures rates by running the real mode and vector writers on a counting coder, so the tables
 * follow the current models. They go stale when a model changes and must then be rebuilt.
 */
#include "codecs/vp6/ModeCostTables.h"

#include "codecs/vp6/MacroblockModeWriter.h"
#include "codecs/vp6/VectorCandidates.h"

namespace vp6 {

int ModeBitCost(BitstreamEncoder& encoder, int row, int column, int mode) {
  FindVectorCandidates(encoder, row, column, 1);
  const MacroblockGrid& grid = encoder.grid;
  int previous = 0;
  // The previous macroblock in raster order is the left one, or the last coded one of the row
  // above at a row start; the very first macroblock uses mode 0.
  if (column > kGridBorder)
    previous = grid.modeMap[grid.Index(row, column - 1)];
  else if (row > kGridBorder)
    previous = grid.modeMap[grid.Index(row - 1, grid.columns - kGridBorder - 1)];
  return ModeBitCost(encoder, previous, mode);
}

void BuildModeCostTable(BitstreamEncoder& encoder) {
  for (int m = 0; m < kModeCount; ++m) {
    BoolEncoder counter;
    BoolEncoderStartCounting(counter);
    WriteMacroblockMode(counter, encoder.modes, m, 0, m);
    encoder.modeCost[m] = static_cast<int>(counter.costTotal / 4);
    BoolEncoderStartCounting(counter);
    WriteMacroblockMode(counter, encoder.modes, m == 0 ? 1 : 0, 0, m);
    encoder.modeCost[kModeCount + m] = static_cast<int>(counter.costTotal / 4);
  }
}

void BuildVectorCostTables(BitstreamEncoder& encoder) {
  for (int component = 0; component < 2; ++component)
    for (int v = -kVectorRange; v <= kVectorRange; ++v) {
      BoolEncoder counter;
      BoolEncoderStartCounting(counter);
      WriteVectorComponent(counter, encoder.vectors, component, v, 0);
      encoder.vectorCost[component][v + kVectorRange] = static_cast<int>(counter.costTotal / 4);
    }
}

}  // namespace vp6
