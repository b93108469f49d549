#pragma once
// The decoder core around DecodeFrameCore: creation, the output picture of the last decoded frame
// (post-processed at a fixed level or one chosen from measured times, diagnostics at levels above
// 100, level clamp, scaled up to the display size), the decoder options and the process-wide
// set-up of the decoder routines.

#include <cstdint>

#include "codecs/vp6/DecoderState.h"

namespace vp6 {

// Frame-record order: luma width, height, stride; chroma width, height, stride; the planes.
struct OutputPicture {
  int width = 0, height = 0, stride = 0;
  int chromaWidth = 0, chromaHeight = 0, chromaStride = 0;
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;
  const std::uint8_t* v = nullptr;
};

inline constexpr int kDefaultProcessorShare = 70;

// The size a picture is shown at and the enlargement of a picture coded smaller.
struct DisplayGeometry {
  int width = 0, height = 0;
  DisplayRatio horizontal{1, 1}, vertical{1, 1};
  int mode = 0;  // 0, 1 scale; 2 copy centred
};
DisplayGeometry DisplayOf(const FrameHeaderState& header);

// The picture of `frame` at the display size: scaled up into `scaled` when it was coded smaller
// (unless the ratios have no kernel), the reported height held to the display height.
void DescribeOutput(const BorderedFrame& frame, const DisplayGeometry& display, BorderedFrame& scaled,
                    OutputPicture& picture);

// 0; -1 when the state cannot be allocated, -2 when its frames cannot; *handle stays null then.
int CreateDecoderCore(DecoderState** handle, int width, int height);
void DestroyDecoderCore(DecoderState* decoder);
// The picture to hand out for the last decoded frame.
void OutputFrameCore(DecoderState& decoder, OutputPicture& picture);
// The level for the next output: the fixed level with share 0, else from the time averages.
int ChoosePostprocLevel(DecoderState& decoder);
// 0: level (9 switches to automatic at 70 %); 1: processor share; 5: black level; 6: white level;
// 7: a PlanarPicture of the coded size copied into the last and golden frames. Others: nothing.
void SetDecoderOption(DecoderState& decoder, int option, std::intptr_t value);

// The decoder routines the codec's load selects: prediction filters, scaling, reconstruction and
// transforms, the encoder kernels block prediction shares, post-processing. Decoding needs
// nothing else set up.
void InitDecoderGlobals();
void ReleaseDecoderGlobals();

}  // namespace vp6
