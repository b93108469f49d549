/*
 * Codes the encoder's macroblocks: takes residuals by mode, transforms, quantises and tokenises
 * them, then rebuilds the pixels from the quantised levels. CodeMacroblock does all of this for
 * one macroblock; the alternative is PredictTransformMacroblockRow, QuantizeMacroblockRow,
 * PredictDcMacroblock, TokenizeMacroblock and ReconstructMacroblockRow, in that order. These
 * stages hand data on through the macroblock's own slices of coefficients, quantized and
 * countIndexes in the stream state, and through pendingDc in the context. DC prediction reads what
 * neighbouring blocks left in the shared DC contexts, so the routines that predict DC must visit
 * macroblocks in coding order.
 */
#include "codecs/vp6/MacroblockCoder.h"

#include <cstdlib>
#include <cstring>

#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/ModelTables.h"

namespace vp6 {
namespace {

// Word 0 of a macroblock record: mode bits 1-4, vector x bits 5-12, y bits 13-20.
int RecordMode(std::uint32_t word) { return static_cast<int>((word >> 1) & 15); }
// Both components are sign-extended from eight bits: a field of 0xFF reads as -1, and the range is
// -128 to 127.
MotionVector RecordVector(std::uint32_t word) { return {SignedByte(word, 5), SignedByte(word, 13)}; }

// A table value of 2 picks the golden frame and any other value the last frame, so the result has
// meaning for inter modes only; the intra routines do not call this.
const BorderedFrame& ReferenceOf(const StreamState& state, int mode) {
  return kModeReference[mode] == 2 ? state.golden : state.last;
}

// Row and column include the border, so the first coded macroblock is at (3, 3).
int MacroblockIndex(const StreamState& state, int row, int column) { return state.bitstream.grid.Index(row, column); }

// Views 384 consecutive values as six blocks of 64, so macroblock 2 starts at value 768. The
// reference points into the vector and dies with any reallocation of it.
MacroblockBlocks& BlocksAt(std::vector<std::int16_t>& storage, int macroblock) {
  return *reinterpret_cast<MacroblockBlocks*>(storage.data() + static_cast<std::size_t>(macroblock) * 6 * 64);
}

// One byte per block: the tokeniser's result is stored here, and the inverse transform later uses
// it to pick its routine.
std::uint8_t* CountIndexesAt(StreamState& state, int macroblock) {
  return state.countIndexes.data() + static_cast<std::size_t>(macroblock) * kBlocksPerMacroblock;
}

// Holds addresses inside the stream state, so blocks tokenised through it work on the same tokens,
// statistics and runs, and it must not outlive the state.
TokenizerState TokenizerOf(StreamState& state) {
  return {&state.bitstream.tokens, &state.bitstream.tokenStatistics, &state.runs, &state.scan,
          EncoderKernels().NonZeroMask};
}

int PlaneType(int block) { return block < 4 ? 0 : 1; }

void PredictBlock(const StreamContext& context, int mode, int b, std::int16_t* prediction) {
  const StreamState& state = *context.state;
  const BlockRecord& block = context.blocks[b];
  const BorderedFrame& reference = ReferenceOf(state, mode);
  // The offset is relative to the plane origin of the current frame; added to the reference's
  // origin it lands on the same position there, which requires both frames to share one stride.
  const PredictedBlock predicted{reference.origin[block.plane] + block.offset, block.stride, block.vector.x,
                                 block.vector.y, b < 4};
  state.routines.PredictBlock(state.PredictionSettings(), predicted, prediction);
}

// Both bounds are exclusive: with a dcZeroBin of 10, values -9 to 9 are inside and 10 is outside.
bool InDcZeroBin(const QuantizerRecord& record, int v) { return v < record.dcZeroBin && v > -record.dcZeroBin; }

// Stores the block's full quantised DC in its contexts and remembers what its tokens need.
void FinishBlockDc(StreamContext& context, int b, int type, int prediction, int residual) {
  StreamState& state = *context.state;
  BlockRecord& block = context.blocks[b];
  // The neighbour flags are copied before UpdateDcContexts gets the same contexts to change.
  // TokenizeMacroblock runs after that change and finds the earlier flags only here. There is one
  // entry per block number, so the next macroblock on this context overwrites them.
  context.pendingDc[b] = {block.above->flag, block.left->flag, residual + prediction};
  UpdateDcContexts(*block.left, *block.above, state.dc.lastDc[block.plane], type, residual, residual + prediction);
}

// Every inverse transform of an all-zero block is zero (a fitted scan may give such a block any
// coefficient count, so the values decide).
bool NothingCoded(const std::int16_t* quantized) { return EncoderKernels().NonZeroMask(quantized) == 0; }

// Reference plus residual for the no-vector modes; a block with nothing coded is the reference
// block as it stands.
void ReconstructNoVectorBlocks(const StreamContext& context, int mode, const MacroblockBlocks& residuals,
                               unsigned uncoded) {
  const StreamState& state = *context.state;
  const BorderedFrame& reference = ReferenceOf(state, mode);
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const BlockRecord& block = context.blocks[b];
    std::uint8_t* destination = state.current.origin[block.plane] + block.offset;
    const std::uint8_t* from = reference.origin[block.plane] + block.offset;
    // Bit b of the mask stands for block b. The caller left that block's residuals unfilled, so
    // they must not be read.
    if (uncoded >> b & 1) {
      for (int row = 0; row < 8; ++row) std::memcpy(destination + row * block.stride, from + row * block.stride, 8);
      continue;
    }
    EncoderKernels().ReconstructAdd(destination, from, residuals[b], block.stride);
  }
}

// predictions: the blocks' predictions when the caller kept them (predicted modes), else null.
void InverseTransformAndReconstruct(StreamContext& context, int mode, MacroblockBlocks& quantized,
                                    const std::uint8_t* countIndexes, const MacroblockBlocks* predictions) {
  const StreamState& state = *context.state;
  const auto& kernels = EncoderKernels();
  // True for modes 0 and 5. Comparing the table entry keeps this test in step with
  // ReconstructByMode.
  const bool noVector = ReconstructByMode[mode] == ReconstructAdd;
  alignas(16) MacroblockBlocks residuals;
  unsigned uncoded = 0;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    // Only the no-vector path can do without residuals, by way of the mask; the other
    // reconstruction routines read all six blocks, so their zero blocks are transformed as well.
    if (noVector && NothingCoded(quantized[b])) {
      uncoded |= 1u << b;
      continue;
    }
    // The levels must already hold the full DC, not the DC residual, and the count index must come
    // from tokenising this same block.
    kernels.IdctByCount[countIndexes[b]](quantized[b], state.quantizer.dequantFactors, residuals[b]);
  }
  // Kept predictions save a second motion compensation. Without them a predicted mode goes through
  // ReconstructByMode, where ReconstructPredicted forms the predictions again.
  if (predictions)
    AddPredictedBlocks(context, *predictions, residuals);
  else if (noVector)
    ReconstructNoVectorBlocks(context, mode, residuals, uncoded);
  else
    ReconstructByMode[mode](context, mode, residuals);
}

// True for every mode but 0, 1 and 5, whose coding routines need no separate prediction blocks.
bool PredictsBlocks(int mode) { return CodeBlocksByMode[mode] == CodeBlocksPredicted; }

}  // namespace

// Indexed by MacroblockMode. The kind chosen for a mode here must match its kind in
// ReconstructByMode, or the residual would be added to something other than what was subtracted.
const CodeBlocksFn CodeBlocksByMode[10] = {CodeBlocksNoVector,  CodeBlocksIntra,     CodeBlocksPredicted,
                                           CodeBlocksPredicted, CodeBlocksPredicted, CodeBlocksNoVector,
                                           CodeBlocksPredicted, CodeBlocksPredicted, CodeBlocksPredicted,
                                           CodeBlocksPredicted};
const ReconstructFn ReconstructByMode[10] = {ReconstructAdd,       ReconstructIntra,     ReconstructPredicted,
                                             ReconstructPredicted, ReconstructPredicted, ReconstructAdd,
                                             ReconstructPredicted, ReconstructPredicted, ReconstructPredicted,
                                             ReconstructPredicted};

// With a zero vector the prediction is the reference block at the same position, so it is
// subtracted straight from the frame without a prediction buffer.
void CodeBlocksNoVector(const StreamContext& context, int mode, MacroblockBlocks& coefficients) {
  const auto& kernels = EncoderKernels();
  const BorderedFrame& reference = ReferenceOf(*context.state, mode);
  alignas(32) MacroblockBlocks residuals;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const BlockRecord& block = context.blocks[b];
    // Source picture and reference frame have separate strides, passed in the order of the
    // arguments' use: source first, reference second.
    kernels.SubtractReference(block.source, reference.origin[block.plane] + block.offset, residuals[b],
                              block.sourceStride, block.stride);
  }
  TransformBlocks(residuals, coefficients);
}

// No reference frame is involved: the residual is the source block less a bias, which is why the
// mode argument goes unused.
void CodeBlocksIntra(const StreamContext& context, int, MacroblockBlocks& coefficients) {
  const auto& kernels = EncoderKernels();
  alignas(32) MacroblockBlocks residuals;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const BlockRecord& block = context.blocks[b];
    kernels.SubtractIntraBias(block.source, residuals[b], block.sourceStride);
  }
  TransformBlocks(residuals, coefficients);
}

// The predictions are dropped on return. CodeMacroblock calls the two halves itself so that it can
// keep them for reconstruction.
void CodeBlocksPredicted(const StreamContext& context, int mode, MacroblockBlocks& coefficients) {
  alignas(16) MacroblockBlocks predictions;
  PredictBlocks(context, mode, predictions);
  TransformPredictedBlocks(context, predictions, coefficients);
}

// Serves both coding and reconstruction, so what is added back equals what was subtracted as long
// as mode, vectors and reference frames are unchanged in between.
void PredictBlocks(const StreamContext& context, int mode, MacroblockBlocks& predictions) {
  for (int b = 0; b < kBlocksPerMacroblock; ++b) PredictBlock(context, mode, b, predictions[b]);
}

void TransformPredictedBlocks(const StreamContext& context, const MacroblockBlocks& predictions,
                              MacroblockBlocks& coefficients) {
  const auto& kernels = EncoderKernels();
  alignas(32) MacroblockBlocks residuals;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const BlockRecord& block = context.blocks[b];
    kernels.SubtractPrediction(block.source, predictions[b], residuals[b], block.sourceStride);
  }
  TransformBlocks(residuals, coefficients);
}

// ForwardDct8x2 may be null, in which case blocks go one at a time. The paired form gets only the
// first block's address and relies on the second lying directly behind it: the pairs are 0 and 1,
// 2 and 3, 4 and 5.
void TransformBlocks(const MacroblockBlocks& residuals, MacroblockBlocks& coefficients) {
  const auto& kernels = EncoderKernels();
  if (kernels.ForwardDct8x2) {
    for (int b = 0; b < kBlocksPerMacroblock; b += 2) kernels.ForwardDct8x2(residuals[b], coefficients[b]);
    return;
  }
  for (int b = 0; b < kBlocksPerMacroblock; ++b) kernels.ForwardDct8(residuals[b], coefficients[b]);
}

// The zero mask means that every block's residuals are added, so all six must have been filled.
void ReconstructAdd(const StreamContext& context, int mode, const MacroblockBlocks& residuals) {
  ReconstructNoVectorBlocks(context, mode, residuals, 0);
}

void ReconstructIntra(const StreamContext& context, int, const MacroblockBlocks& residuals) {
  const StreamState& state = *context.state;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const BlockRecord& block = context.blocks[b];
    EncoderKernels().ReconstructIntra(state.current.origin[block.plane] + block.offset, residuals[b], block.stride);
  }
}

// Forms the predictions anew from the block records, for callers that did not keep them.
void ReconstructPredicted(const StreamContext& context, int mode, const MacroblockBlocks& residuals) {
  alignas(16) MacroblockBlocks predictions;
  PredictBlocks(context, mode, predictions);
  AddPredictedBlocks(context, predictions, residuals);
}

void AddPredictedBlocks(const StreamContext& context, const MacroblockBlocks& predictions,
                        const MacroblockBlocks& residuals) {
  const StreamState& state = *context.state;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const BlockRecord& block = context.blocks[b];
    EncoderKernels().AddBlock8x8(state.current.origin[block.plane] + block.offset, predictions[b], residuals[b],
                                 block.stride);
  }
}

MotionVector FourVectorChroma(const MotionVector luma[4]) {
  // The right shift rounds down, so negative sums need a smaller bias to mirror positive ones: 6
  // gives 8 >> 2 = 2, and -6 gives -5 >> 2 = -2, where a bias of 2 would give -1.
  auto mean = [](int s) { return s >= 0 ? (s + 2) >> 2 : (s + 1) >> 2; };
  const int sx = luma[0].x + luma[1].x + luma[2].x + luma[3].x;
  const int sy = luma[0].y + luma[1].y + luma[2].y + luma[3].y;
  return {static_cast<std::int16_t>(mean(sx)), static_cast<std::int16_t>(mean(sy))};
}

// Fills all six block records of the context from the macroblock's record and returns the mode.
// Each stage that needs the records calls this again, since the context may have served another
// macroblock in the meantime.
int SetUpMacroblock(StreamContext& context, int row, int column) {
  StreamState& state = *context.state;
  const int macroblock = MacroblockIndex(state, row, column);
  const std::uint32_t* record = &state.bitstream.grid.records[static_cast<std::size_t>(macroblock) * kRecordWords];
  // On a key frame the mode bits of the record are ignored.
  const int mode = state.bitstream.header.keyFrame ? kIntra : RecordMode(record[0]);
  MotionVector vectors[6];
  if (mode == kInterFourVector) {
    for (int b = 0; b < 4; ++b) vectors[b] = SubblockVector(record[1 + b]);
    // Only the four luma entries just filled are read; both chroma blocks share the result.
    vectors[4] = vectors[5] = FourVectorChroma(vectors);
  } else {
    const MotionVector v = mode == kIntra ? MotionVector{} : RecordVector(record[0]);
    for (auto& vector : vectors) vector = v;
  }
  // The grid position loses its border before it becomes a pixel position: row 3 is coded row 0.
  const int codedRow = row - kGridBorder;
  const int codedColumn = column - kGridBorder;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    BlockRecord& block = context.blocks[b];
    const bool luma = b < 4;
    block.plane = luma ? 0 : b - 3;
    // Luma blocks step by 8 within a 16-pixel macroblock, while chroma has one 8-pixel block per
    // plane. At coded row 1, column 2, block 3 lies at y 24, x 40, and blocks 4 and 5 at y 8, x
    // 16.
    const int y = luma ? 16 * codedRow + 8 * (b >> 1) : 8 * codedRow;
    const int x = luma ? 16 * codedColumn + 8 * (b & 1) : 8 * codedColumn;
    block.sourceStride = state.source.stride[block.plane];
    block.source = state.source.plane[block.plane] + static_cast<std::ptrdiff_t>(y) * block.sourceStride + x;
    block.stride = state.current.stride[block.plane];
    // Kept as a distance from the plane origin, not as an address, so it applies to the current,
    // last and golden frames alike.
    block.offset = state.current.At(block.plane, y, x) - state.current.origin[block.plane];
    block.vector = vectors[b];
    // These point into the shared DC contexts and are not copies, so a block sees what earlier
    // blocks have stored by the time it is predicted.
    block.left = state.dc.Left(b);
    block.above = state.dc.Above(b, codedColumn);
  }
  return mode;
}

void SubtractDcPrediction(StreamContext& context, std::int16_t* coefficients, int block, int type) {
  StreamState& state = *context.state;
  const BlockRecord& record = context.blocks[block];
  // The prediction is a quantised level but the coefficient is not quantised yet, so it is scaled
  // first: a prediction of 5 with a factor of 8 takes 40 off.
  const int prediction = PredictDcLevel(*record.left, *record.above, state.dc.lastDc[record.plane], type);
  coefficients[0] = static_cast<std::int16_t>(coefficients[0] - prediction * state.quantizer.dequantFactors[0]);
}

void CodeMacroblock(StreamContext& context, int row, int column) {
  StreamState& state = *context.state;
  const int mode = SetUpMacroblock(context, row, column);
  const int macroblock = MacroblockIndex(state, row, column);
  MacroblockBlocks& coefficients = BlocksAt(state.coefficients, macroblock);
  MacroblockBlocks& quantized = BlocksAt(state.quantized, macroblock);
  std::uint8_t* countIndexes = CountIndexesAt(state, macroblock);
  // A predicted macroblock's predictions serve its reconstruction too.
  alignas(16) MacroblockBlocks predictions;
  const bool predicted = PredictsBlocks(mode);
  // The two halves are called directly, in place of CodeBlocksPredicted, to keep the predictions
  // for the end of this method.
  if (predicted) {
    PredictBlocks(context, mode, predictions);
    TransformPredictedBlocks(context, predictions, coefficients);
  } else {
    CodeBlocksByMode[mode](context, mode, coefficients);
  }
  const int type = kModeReference[mode];
  const TokenizerState tokenizer = TokenizerOf(state);
  // Each block must be finished before the next begins, because its stored DC and flags feed the
  // predictions and token contexts of later blocks.
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const BlockRecord& block = context.blocks[b];
    SubtractDcPrediction(context, coefficients[b], b, type);
    EncoderKernels().QuantizeBlock(state.quantizer, coefficients[b], quantized[b], b, state.zeroCounts);
    // The contexts have not changed since SubtractDcPrediction, so this yields the same prediction
    // that was taken off.
    const int prediction = PredictDcLevel(*block.left, *block.above, state.dc.lastDc[block.plane], type);
    const int residual = quantized[b][0];
    // The tokeniser must see the DC residual in place 0 and the neighbour flags as they were
    // before this block, so it runs ahead of FinishBlockDc.
    countIndexes[b] = static_cast<std::uint8_t>(
        TokenizeBlock(tokenizer, quantized[b], PlaneType(b), block.above->flag, block.left->flag));
    FinishBlockDc(context, b, type, prediction, residual);
    // The inverse transform needs the full level: with prediction 5 and residual -2 the tokens
    // carry -2 and the transform gets 3.
    quantized[b][0] = static_cast<std::int16_t>(residual + prediction);
  }
  InverseTransformAndReconstruct(context, mode, quantized, countIndexes, predicted ? &predictions : nullptr);
}

// Handles one macroblock and leaves the DC coefficient unpredicted, so it depends on no
// neighbour's DC.
void PredictTransformMacroblockRow(StreamContext& context, int row, int column) {
  StreamState& state = *context.state;
  const int mode = SetUpMacroblock(context, row, column);
  CodeBlocksByMode[mode](context, mode, BlocksAt(state.coefficients, MacroblockIndex(state, row, column)));
}

// Quantises with the DC still unpredicted; PredictDcMacroblock corrects the result. Zeros are
// counted in the context, not in the stream state as in CodeMacroblock, so contexts do not share
// counters here.
void QuantizeMacroblockRow(StreamContext& context, int row, int column) {
  StreamState& state = *context.state;
  const int macroblock = MacroblockIndex(state, row, column);
  MacroblockBlocks& coefficients = BlocksAt(state.coefficients, macroblock);
  MacroblockBlocks& quantized = BlocksAt(state.quantized, macroblock);
  for (int b = 0; b < kBlocksPerMacroblock; ++b)
    EncoderKernels().QuantizeBlock(state.quantizer, coefficients[b], quantized[b], b, context.zeroCounts);
}

// Replaces each block's DC level by its predicted residual and leaves the neighbour flags and full
// level in pendingDc for TokenizeMacroblock.
void PredictDcMacroblock(StreamContext& context, int row, int column) {
  StreamState& state = *context.state;
  const int mode = SetUpMacroblock(context, row, column);
  const int type = kModeReference[mode];
  const int macroblock = MacroblockIndex(state, row, column);
  MacroblockBlocks& coefficients = BlocksAt(state.coefficients, macroblock);
  MacroblockBlocks& quantized = BlocksAt(state.quantized, macroblock);
  const QuantizerRecord& record = state.quantizer;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const BlockRecord& block = context.blocks[b];
    const int prediction = PredictDcLevel(*block.left, *block.above, state.dc.lastDc[block.plane], type);
    const int unpredicted = coefficients[b][0];
    const int dc = static_cast<std::int16_t>(unpredicted - prediction * record.dequantFactors[0]);
    // True when prediction moves the DC across the zero bin's edge. With a bin of 10, an
    // unpredicted 25 and a scaled prediction of 24, the DC goes from outside to 1, inside, and the
    // AC levels may differ.
    if (InDcZeroBin(record, dc) != InDcZeroBin(record, unpredicted)) {
      // The DC's zero bin steers the first AC zero bin: quantise the block again as the serial
      // pass does, keeping the frame's zero counts right.
      for (int j = 1; j < 64; ++j)
        if (quantized[b][j] == 0) --state.zeroCounts[ZigzagToRaster[j]];
      coefficients[b][0] = static_cast<std::int16_t>(dc);
      EncoderKernels().QuantizeBlock(record, coefficients[b], quantized[b], b, state.zeroCounts);
      // The predicted DC was in place only for that call; the stored coefficient goes back to its
      // unpredicted value.
      coefficients[b][0] = static_cast<std::int16_t>(unpredicted);
    } else {
      // With the DC on the same side of the bin the AC levels stand, and only the DC level is
      // computed again.
      quantized[b][0] = static_cast<std::int16_t>(QuantizeDcCoefficient(record, dc));
    }
    FinishBlockDc(context, b, type, prediction, quantized[b][0]);
  }
}

// Must follow PredictDcMacroblock for the same macroblock on the same context, with no other
// macroblock in between, because pendingDc holds just one.
void TokenizeMacroblock(StreamContext& context, int row, int column) {
  StreamState& state = *context.state;
  const int macroblock = MacroblockIndex(state, row, column);
  MacroblockBlocks& quantized = BlocksAt(state.quantized, macroblock);
  std::uint8_t* countIndexes = CountIndexesAt(state, macroblock);
  const TokenizerState tokenizer = TokenizerOf(state);
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const StreamContext::PendingDc& pending = context.pendingDc[b];
    countIndexes[b] = static_cast<std::uint8_t>(
        TokenizeBlock(tokenizer, quantized[b], PlaneType(b), pending.aboveFlag, pending.leftFlag));
    // Only after its tokens are made does the residual give way to the full level that
    // ReconstructMacroblockRow needs.
    quantized[b][0] = static_cast<std::int16_t>(pending.level);
  }
}

// Needs the full DC levels and count indexes that TokenizeMacroblock leaves. The null argument
// makes predicted modes compute their predictions again, as none were stored.
void ReconstructMacroblockRow(StreamContext& context, int row, int column) {
  StreamState& state = *context.state;
  const int mode = SetUpMacroblock(context, row, column);
  const int macroblock = MacroblockIndex(state, row, column);
  InverseTransformAndReconstruct(context, mode, BlocksAt(state.quantized, macroblock), CountIndexesAt(state, macroblock),
                                 nullptr);
}

}  // namespace vp6
