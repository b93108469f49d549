/*
 * Turns a band assignment into the scan order, its inverse, the coefficient count for each scan
 * position and a flag for the plain zig-zag order.
 */
#include "codecs/vp6/ScanTables.h"

#include <algorithm>

namespace vp6 {

void BuildScanTables(const std::uint8_t* scanBands, int version, ScanTables& tables) {
  int next = 0;
  tables.scanOrder[next++] = 0;
  for (int band = 0; band < 16; ++band)
    for (int i = 1; i < 64; ++i)
      if (scanBands[i] == band) tables.scanOrder[next++] = static_cast<std::uint8_t>(i);
  // Bands above 15 do not occur in a valid assignment; keep the order complete regardless.
  for (int i = 1; i < 64 && next < 64; ++i)
    if (scanBands[i] > 15) tables.scanOrder[next++] = static_cast<std::uint8_t>(i);
  int highest = 0;
  tables.zigzag = true;
  for (int t = 0; t < 64; ++t) {
    highest = std::max<int>(highest, tables.scanOrder[t]);
    // A running maximum, because a block ending here may hold any earlier coefficient: an order
    // starting 0, 2, 1 gives 0, 2, 2, or 1, 3, 3 above version 6.
    tables.countIndex[t] = static_cast<std::uint8_t>(highest + (version > 6 ? 1 : 0));
    tables.scanIndexOf[tables.scanOrder[t]] = static_cast<std::uint8_t>(t);
    tables.zigzag = tables.zigzag && tables.scanOrder[t] == t;
  }
}

}  // namespace vp6
