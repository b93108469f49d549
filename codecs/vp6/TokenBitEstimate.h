#pragma once
// The frame's token bits estimated from its token statistics, with the per-token costs it implies.

#include "codecs/vp6/StreamContext.h"

namespace vp6 {

// Fills the stream's DC, AC and zero-run cost tables (1/64 bit) and returns the bits.
int EstimateTokenBits(StreamState& stream);

}  // namespace vp6
