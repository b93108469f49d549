// Streams of arbitrary frames through the whole decoder: each frame is two bytes of length (most
// significant first) and its bytes. Every result is 0 or -1, and a refused frame leaves the
// reference frames exactly as they were.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codecs/vp6/DecoderCore.h"
#include "codecs/vp6/DecoderRoutines.h"
#include "codecs/vp6/RoutineDispatch.h"

namespace {

bool SelectRoutines() {
  vp6::SelectEncoderKernels();
  vp6::SelectPredictionFilters();
  vp6::SelectDecoderReconRoutines();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool selected = SelectRoutines();
  (void)selected;
  auto decoder = std::make_unique<vp6::DecoderState>();
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t length = std::min<std::size_t>((data[at] << 8) | data[at + 1], size - at - 2);
    // A copy of exactly the frame, so reads past it are seen by the sanitiser.
    const std::vector<std::uint8_t> frame(data + at + 2, data + at + 2 + length);
    at += 2 + length;
    const std::vector<std::uint8_t> last = decoder->last.buffer, golden = decoder->golden.buffer;
    const int rc = vp6::DecodeFrameCore(*decoder, frame.data(), frame.size());
    if (rc == vp6::kFrameRejected) {
      if (decoder->last.buffer != last || decoder->golden.buffer != golden) std::abort();
    } else if (rc != vp6::kFrameDecoded) {
      std::abort();
    }
  }
  return 0;
}
