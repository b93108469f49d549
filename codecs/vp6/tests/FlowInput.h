#pragma once
// A test picture as the per-frame flow takes it, and the settings of a coded clip.

#include <cstdint>

#include "codecs/vp6/InputPicture.h"
#include "codecs/vp6/Vp6EncoderSettings.h"
#include "codecs/vp6/tests/support/TestFrames.h"

namespace vp6::test {

inline InputPicture FlowInput(const Picture& picture) {
  InputPicture input;
  input.width = picture.width;
  input.height = picture.height;
  input.lumaStride = picture.width;
  input.chromaWidth = picture.width / 2;
  input.chromaHeight = picture.height / 2;
  input.chromaStride = picture.width / 2;
  input.y = picture.y.data();
  input.u = picture.u.data();
  input.v = picture.v.data();
  return input;
}

// 30 fps with the buffer model on, a key frame every 30 frames and none by scene cut.
inline Vp6SettingsBlock ClipSettings(int width, int height, int kilobits) {
  Vp6SettingsBlock block;
  block.frameSize = (static_cast<std::uint32_t>(width) << 16) | static_cast<std::uint32_t>(height);
  block.frameRate = 30;
  block.targetBitRate[0] = kilobits;
  block.keyFrameDataTarget = (width + height) * 2 / 10;
  block.forceKeyFrameEvery = 30;
  block.autoKeyFrameThreshold = 101;
  block.quality[0] = 63;  // every quantizer index allowed
  return block;
}

}  // namespace vp6::test
