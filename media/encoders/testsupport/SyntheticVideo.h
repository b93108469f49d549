#pragma once
// Synthetic test pictures for the encoders: a gradient that moves from frame to frame, with noise.

#include <cstdint>
#include <vector>

#include "platform/win32/Vfw.h"

namespace lvtest {

// Frame `index` at width x height in "I420", "YV12" or "YUYV" (packed, stride 2 x width).
std::vector<std::uint8_t> SyntheticFrame(FOURCC fourcc, int width, int height, int index);

}  // namespace lvtest
