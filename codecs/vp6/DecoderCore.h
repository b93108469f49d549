#pragma once
// Decoding of one VP6 frame into the decoder record: header, token partition, macroblocks, then
// the reference frames. A frame that fails leaves the references and models as they were.

#include <cstddef>
#include <cstdint>

#include "codecs/vp6/DecoderState.h"

namespace vp6 {

inline constexpr int kFrameDecoded = 0;
inline constexpr int kFrameRejected = -1;

// The decoder's routines must have been selected (InitDecoderGlobals).
int DecodeFrameCore(DecoderState& decoder, const std::uint8_t* data, std::size_t size);

}  // namespace vp6
