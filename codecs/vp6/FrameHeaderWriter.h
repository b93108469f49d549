#pragma once
// The boolean-coded header fields at the start of the first partition.

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6 {

void WriteFrameHeader(BitstreamEncoder& encoder);
// Displayed macroblock rows and columns of a key frame.
int DisplayedMacroblockRows(const FrameHeaderFields& header);
int DisplayedMacroblockColumns(const FrameHeaderFields& header);

}  // namespace vp6
