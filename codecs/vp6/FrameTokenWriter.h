#pragma once
// The coefficient part of a frame with boolean-coded tokens.

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6 {

// Coefficient models, then every coded macroblock's modes (inter frames) and the tokens of its six
// blocks. Returns false when the token records run out before the last block.
bool WriteFrameTokens(BitstreamEncoder& encoder);

}  // namespace vp6
