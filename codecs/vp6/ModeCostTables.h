#pragma once
// Rate tables of the mode decision and motion search (1/64 bit), from the current models.

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6 {

// Cost of mode at (row, column) after the previously coded macroblock's mode; also refreshes the
// last-frame vector candidates.
int ModeBitCost(BitstreamEncoder& encoder, int row, int column, int mode);
// The cost after a given previous mode, without the candidate refresh.
inline int ModeBitCost(const BitstreamEncoder& encoder, int previous, int mode) {
  return encoder.modeCost[mode + (previous != mode ? kModeCount : 0)];
}
void BuildModeCostTable(BitstreamEncoder& encoder);
void BuildVectorCostTables(BitstreamEncoder& encoder);

}  // namespace vp6
