#pragma once
// Coding of one macroblock: prediction and residual by mode, transform, DC prediction,
// quantisation, tokens, and the reconstruction a decoder makes of it. The serial pass codes a
// macroblock at once; the threaded pass runs the same work in three phases.

#include <cstdint>

#include "codecs/vp6/StreamContext.h"

namespace vp6 {

enum MacroblockMode {
  kInterNoVector = 0,
  kIntra = 1,
  kInterNewVector = 2,
  kInterNearest = 3,
  kInterNear = 4,
  kGoldenNoVector = 5,
  kGoldenNewVector = 6,
  kInterFourVector = 7,
  kGoldenNearest = 8,
  kGoldenNear = 9,
};

// Six residual blocks of a macroblock, 64 values each.
using MacroblockBlocks = std::int16_t[kBlocksPerMacroblock][64];

// Residuals by mode, transformed (raster coefficients into `coefficients`).
using CodeBlocksFn = void (*)(const StreamContext& context, int mode, MacroblockBlocks& coefficients);
void CodeBlocksNoVector(const StreamContext& context, int mode, MacroblockBlocks& coefficients);
void CodeBlocksIntra(const StreamContext& context, int mode, MacroblockBlocks& coefficients);
void CodeBlocksPredicted(const StreamContext& context, int mode, MacroblockBlocks& coefficients);
extern const CodeBlocksFn CodeBlocksByMode[10];
// The predicted modes' two halves: the six block predictions, then residual and transform.
void PredictBlocks(const StreamContext& context, int mode, MacroblockBlocks& predictions);
void TransformPredictedBlocks(const StreamContext& context, const MacroblockBlocks& predictions,
                              MacroblockBlocks& coefficients);
// The six residual blocks' forward transforms, two at a time where a member does two.
void TransformBlocks(const MacroblockBlocks& residuals, MacroblockBlocks& coefficients);

// Writes the six reconstructed blocks into the current frame.
using ReconstructFn = void (*)(const StreamContext& context, int mode, const MacroblockBlocks& residuals);
void ReconstructAdd(const StreamContext& context, int mode, const MacroblockBlocks& residuals);
void ReconstructIntra(const StreamContext& context, int mode, const MacroblockBlocks& residuals);
void ReconstructPredicted(const StreamContext& context, int mode, const MacroblockBlocks& residuals);
extern const ReconstructFn ReconstructByMode[10];
// destination = clamp(prediction + residual) for the six blocks.
void AddPredictedBlocks(const StreamContext& context, const MacroblockBlocks& predictions,
                        const MacroblockBlocks& residuals);

// The mode of a macroblock (intra on key frames) and its six block vectors: four-vector chroma
// takes the mean of the luma vectors rounded half away from zero.
int SetUpMacroblock(StreamContext& context, int row, int column);
MotionVector FourVectorChroma(const MotionVector luma[4]);

// Takes the DC prediction off the block's DC coefficient (raster coefficient 0).
void SubtractDcPrediction(StreamContext& context, std::int16_t* coefficients, int block, int type);

// Serial pass: codes and reconstructs the macroblock at bordered (row, column).
void CodeMacroblock(StreamContext& context, int row, int column);

// Threaded pass, each for one macroblock of the slice.
void PredictTransformMacroblockRow(StreamContext& context, int row, int column);
void QuantizeMacroblockRow(StreamContext& context, int row, int column);
void PredictDcMacroblock(StreamContext& context, int row, int column);
void TokenizeMacroblock(StreamContext& context, int row, int column);
void ReconstructMacroblockRow(StreamContext& context, int row, int column);

}  // namespace vp6
