/*
 * Wraps a test picture's planes and sizes in an InputPicture without copying samples.
 */
#pragma once
// A test picture as the per-frame flow takes it.

#include <cstdint>

#include "codecs/vp6/InputPicture.h"
#include "codecs/vp6/tests/support/TestFrames.h"

namespace vp6::test {

// The picture must outlive the result. Chroma sizes round down: width 5 gives 2.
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

}  // namespace vp6::test
