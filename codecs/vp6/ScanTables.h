#pragma once
// The frame's coefficient scan order and the coefficient count each scan position implies.

#include <cstdint>

namespace vp6 {

struct ScanTables {
  std::uint8_t scanOrder[64] = {};   // scan index -> zig-zag index; 0 is the DC
  std::uint8_t countIndex[64] = {};  // coefficient count of a block ending at a scan index
  std::uint8_t scanIndexOf[64] = {}; // zig-zag index -> scan index
  bool zigzag = false;               // the scan is the zig-zag order itself
};

// From a band assignment (zig-zag index -> band 0..15; entry 0 unused): indexes 1..63 ordered by
// band, ties by index. Stream versions above 6 count one coefficient more.
void BuildScanTables(const std::uint8_t* scanBands, int version, ScanTables& tables);

}  // namespace vp6
