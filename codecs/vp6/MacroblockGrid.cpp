/*
 * Sizes the grid with its border on both sides, so 20 coded columns give 26, and clears all
 * contents.
 */
#include "codecs/vp6/MacroblockGrid.h"

namespace vp6 {

void MacroblockGrid::Resize(int codedRows, int codedColumns) {
  rows = codedRows + 2 * kGridBorder;
  columns = codedColumns + 2 * kGridBorder;
  const auto count = static_cast<std::size_t>(rows) * columns;
  records.assign(count * kRecordWords, 0);
  modeMap.assign(count, 1);  // intra
  vectorMap.assign(count, MotionVector{});
}

}  // namespace vp6
