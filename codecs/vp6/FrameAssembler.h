#pragma once
// Assembly of one compressed VP6 frame: raw header bits, the first partition and, in
// separate-partition frames, the boolean or Huffman token partition behind it.

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6 {

// Writes the frame into encoder.output and records its size in encoder.frameBits. Returns false
// (frameBits 0) when the frame does not fit the output, the second partition's offset does not
// fit 16 bits, or the token records run out.
bool AssembleFrameBitstream(BitstreamEncoder& encoder);

}  // namespace vp6
