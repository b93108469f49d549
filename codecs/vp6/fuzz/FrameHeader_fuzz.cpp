// Arbitrary frames through the header reader: the first byte chooses whether a key frame's state
// comes first (so inter frames get past the version check); every result is 0 or one of the
// header's failures, and the boolean decoder is left inside the frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/vp6/FrameHeaderDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vp6::FrameHeaderState state;
  if (data[0] & 1) {
    state.version = 8;
    state.profile = data[0] >> 6;
    state.codedWidth = 320;
    state.codedHeight = 240;
  }
  // A copy of exactly the frame, so reads past it are seen by the sanitiser.
  const std::vector<std::uint8_t> frame(data + 1, data + size);
  vp6::HeaderBitReader reader;
  vp6::HeaderBitsStart(reader, frame.data(), frame.size());
  vp6::BoolDecoder decoder;
  const int rc = vp6::DecodeFrameHeader(state, reader, decoder);
  switch (rc) {
    case 0:
      if (decoder.data < frame.data() || decoder.data + decoder.size > frame.data() + frame.size()) std::abort();
      if (state.codedWidth <= 0 || state.codedHeight <= 0) std::abort();
      break;
    case vp6::kHeaderRejected:
    case vp6::kHeaderNoKeyFrame:
      break;
    default:
      std::abort();
  }
  return 0;
}
