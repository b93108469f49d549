#pragma once
// The per-frame flow over an instance's contexts: frame type, quantizer, hand-over of the input
// picture and the coding pass. Until the rate control between frames exists this is its
// fixed-quantizer part: first and requested frames are key frames, the others inter frames, coded at
// the fixed quantizer (FixedQ or control 1, else the quantizer floor); nothing is dropped.

#include <cstdint>

#include "codecs/vp6/InputPicture.h"
#include "codecs/vp6/StreamConfiguration.h"

namespace vp6 {

inline constexpr int kFrameFailed = -100;

// Codes one frame into every stream. kCodecOk, or kFrameFailed when a stream's frame could not be
// prepared or coded. `keyFrame` tells whether stream 0 coded a key frame.
int CompressFrame(Vp6Contexts& contexts, const InputPicture& picture, bool& keyFrame);

// Bytes of stream k's last frame and where they are.
std::uint32_t StreamFrameBytes(Vp6Contexts& contexts, int stream);
const std::uint8_t* StreamFrameData(Vp6Contexts& contexts, int stream);

}  // namespace vp6
