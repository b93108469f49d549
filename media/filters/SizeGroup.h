#pragma once
// The output streams that ask for one size: scaled once per frame, and the picture shared.
#include <vector>

#include "platform/win32/Types.h"

namespace ryxds {

struct SizeGroup {
  LONG width;
  LONG height;
  std::vector<int> streams;  // ascending stream indices
};

// One group per size of sizes[0..count-1], in a stable merge sort where a group comes before
// another when both its width and its height are larger; adjacent groups of equal size are then
// merged into one.
std::vector<SizeGroup> BuildSizeGroups(const SIZE* sizes, int count);

}  // namespace ryxds
