#pragma once
// The decoder's reconstruction of a macroblock's six blocks by mode, into the current frame.
//
// These members work on the whole decoder record; the 8x8 kernels of ReconstructKernels.h that
// share some of their names (vp6::ReconstructIntra_C, ...) work on one block. The record-level
// members live in vp6::decoder to keep the two apart.

#include <cstdint>

#include "codecs/vp6/DecoderState.h"

namespace vp6 {

// A sum judged by its low 16 bits: 0..255 stays, a negative 16-bit value gives 0, others 255.
inline std::uint8_t ClampSum16(int sum) {
  const auto v = static_cast<std::int16_t>(sum);
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<std::uint8_t>(v);
}

// destination = ClampSum16(source + residual), 8x8.
void AddReferenceResidual(std::uint8_t* destination, int destinationStride, const std::uint8_t* source,
                          int sourceStride, const std::int16_t* residual);
// destination = ClampSum16(prediction + residual); prediction and residual 8 values a row.
void AddPredictionResidual(std::uint8_t* destination, int stride, const std::int16_t* prediction,
                           const std::int16_t* residual);

// The reference frame of a mode: golden for the golden modes, else the last frame.
const BorderedFrame& ModeReferenceFrame(const DecoderState& decoder, int mode);

// Asks for the cache lines the macroblock's reconstruction will read and write, once its mode and
// vectors are known; the token reading in between hides the wait.
void PrefetchReconstructionAreas(const DecoderState& decoder);

namespace decoder {

using ReconstructFn = void (*)(DecoderState& decoder);

void ReconstructNoVector_C(DecoderState& decoder);
// Adds with signed 16-bit saturation first (equal to the plain member below 32513 in magnitude).
void ReconstructNoVector_MMX(DecoderState& decoder);
void ReconstructNoVector_SSE2(DecoderState& decoder);
void ReconstructIntra_C(DecoderState& decoder);
void ReconstructIntra_MMX(DecoderState& decoder);
void ReconstructIntra_SSE2(DecoderState& decoder);
// Sets decoder.failed instead of fetching outside the reference planes.
void ReconstructWithVectors(DecoderState& decoder);
// The same bytes; full-pixel blocks that need no filtering are added straight from the reference.
void ReconstructWithVectors_SSE2(DecoderState& decoder);

}  // namespace decoder
}  // namespace vp6
