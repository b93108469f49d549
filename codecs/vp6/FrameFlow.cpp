#include "codecs/vp6/FrameFlow.h"

#include <algorithm>

#include "codecs/vp6/CodingPass.h"

namespace vp6 {

namespace {

// Holds the frame's quantizer: the recode loop never moves it.
class FixedQuantizerControl : public QuantizerControl {
 public:
  void RecordSize(StreamState&, int, int) override {}
  int ChooseIndex(StreamState& stream, int) override { return stream.bitstream.header.quantizerIndex; }
  void SetIndex(StreamState&, int) override {}
};

}  // namespace

int CompressFrame(Vp6Contexts& contexts, const InputPicture& picture, bool& keyFrame) {
  StreamContexts& coding = contexts.coding;
  if (contexts.parameters.empty() || picture.y == nullptr) return kFrameFailed;
  for (int s = 0; s < coding.streamCount; ++s) {
    const ContextParameters& first = contexts.parameters[static_cast<std::size_t>(s) * coding.slicesPerStream];
    bool key = false;
    for (int k = 0; k < coding.slicesPerStream; ++k) {
      const ContextParameters& c = contexts.parameters[static_cast<std::size_t>(s) * coding.slicesPerStream + k];
      key = key || c.firstFramePending || c.keyFrameRequested;
    }
    FrameHeaderFields& header = coding.First(s).state->bitstream.header;
    header.keyFrame = key;
    header.goldenRefresh = false;
    header.quantizerIndex = std::clamp(first.fixedQuantizer >= 0 ? first.fixedQuantizer : first.configuredFloor, 0, 63);
  }
  PlanarPicture planar;
  planar.plane[0] = picture.y;
  planar.plane[1] = picture.u;
  planar.plane[2] = picture.v;
  planar.stride[0] = picture.lumaStride;
  planar.stride[1] = planar.stride[2] = picture.chromaStride;
  if (HandOverPicture(coding, planar) != kCodecOk) return kFrameFailed;
  FixedQuantizerControl control;
  if (EncodeFrames(coding, control) != kCodecOk) return kFrameFailed;
  keyFrame = coding.First(0).state->bitstream.header.keyFrame;
  bool coded = true;
  for (int s = 0; s < coding.streamCount; ++s) coded = coded && StreamFrameBytes(contexts, s) > 0;
  if (!coded) return kFrameFailed;
  for (ContextParameters& c : contexts.parameters) c.firstFramePending = c.keyFrameRequested = false;
  return kCodecOk;
}

std::uint32_t StreamFrameBytes(Vp6Contexts& contexts, int stream) {
  return contexts.coding.First(stream).state->bitstream.frameBits / 8;
}

const std::uint8_t* StreamFrameData(Vp6Contexts& contexts, int stream) {
  return contexts.coding.First(stream).state->output.data();
}

}  // namespace vp6
