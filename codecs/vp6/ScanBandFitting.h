#pragma once
// A coefficient band assignment fitted to a frame: positions that are more often non-zero come
// earlier in the scan.

#include <cstdint>

namespace vp6 {

// zeroCounts by raster position over `blocks` coded blocks; bands by zig-zag index 1..63.
void FitScanBands(const std::uint16_t* zeroCounts, int blocks, std::uint8_t* bands);

}  // namespace vp6
