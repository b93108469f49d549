/*
 * Decodes a frame's macroblocks from the bitstream into the current frame. DecodeFrameMacroblocks
 * reads the model updates, builds the tables that depend on them, then walks the coded part of the
 * grid, calling SetUpMacroblockBlocks and DecodeMacroblock for each position. Everything passes
 * through DecoderState: the six block records carry modes, vectors, coefficients and residuals
 * from step to step, while the grid maps and DC contexts carry what later macroblocks predict
 * from. The bit readers keep their position there too, so the order of reads is fixed by the
 * stream.
 */
#include "codecs/vp6/MacroblockDecoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <limits>

#include "codecs/vp6/CoefficientModelReader.h"
#include "codecs/vp6/DecoderRoutines.h"
#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/ModeVectorReader.h"
#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/TokenReader.h"
#include "codecs/vp6/VectorCandidates.h"

namespace vp6 {
namespace {

// These select the entry of d.candidates and tell FindVectorCandidates which reference to search
// for.
constexpr int kLastFrame = 1, kGoldenFrame = 2;

// Saturates, so a predictor plus a large difference cannot wrap: 32767 + 5 stays 32767 and does
// not turn negative.
std::int16_t VectorComponent(int v) {
  return static_cast<std::int16_t>(
      std::clamp(v, int{std::numeric_limits<std::int16_t>::min()}, int{std::numeric_limits<std::int16_t>::max()}));
}

}  // namespace

// Sets geometry and DC context pointers only; modes and vectors follow in DecodeMacroblock.
// Coordinates are without border: at coded row 1, column 2, block 3 gets row 24, column 40, and
// block 5 gets plane 2, row 8, column 16.
void SetUpMacroblockBlocks(DecoderState& d, int codedRow, int codedColumn) {
  for (int b = 0; b < kDecoderBlocks; ++b) {
    DecoderBlock& block = d.blocks[b];
    const bool luma = b < 4;
    block.plane = luma ? 0 : b - 3;
    block.row = luma ? 16 * codedRow + 8 * (b >> 1) : 8 * codedRow;
    block.column = luma ? 16 * codedColumn + 8 * (b & 1) : 8 * codedColumn;
    block.stride = d.current.stride[block.plane];
    block.offset = d.current.At(block.plane, block.row, block.column) - d.current.origin[block.plane];
    block.left = d.dc.Left(b);
    block.above = d.dc.Above(b, codedColumn);
  }
}

namespace {

void SetBlockModes(DecoderState& d, int mode, MotionVector v) {
  for (DecoderBlock& block : d.blocks) {
    block.mode = mode;
    block.vector = v;
  }
}

// Checks the first decoder and whichever token reader this frame uses; tokenDecoder is
// dereferenced only when the tokens are not Huffman coded.
bool BitsRanOut(const DecoderState& d) {
  if (BoolDecoderOverrun(d.first)) return true;
  if (d.models.header.huffmanTokens) return HuffmanBitsOverrun(d.huffman);
  return BoolDecoderOverrun(*d.tokenDecoder);
}

// Must run after the coefficient model updates are read, since the scan and the Huffman tables are
// built from the updated model.
void PrepareFrameTables(DecoderState& d) {
  CoefficientModel& model = d.models.coefficients;
  const FrameHeaderState& h = d.models.header;
  BuildScanTables(model.scanBands, h.version, d.scan);
  const CoefficientOrder& order = *DecoderIdcts().coefficientOrder;
  // Combines scan order with the storage order of the selected inverse transforms, so a
  // coefficient's scan index leads directly to its place in the block.
  for (int i = 0; i < 64; ++i) d.positions[i] = order[d.scan.scanOrder[i]];
  d.bands = h.huffmanTokens ? kHuffmanTokenBands.data() : kBoolTokenBands.data();
  if (h.huffmanTokens) {
    BuildTokenHuffmanTables(model, *d.huffmanTables);
    // Pending zero and end runs must not carry over from the previous frame.
    std::fill(std::begin(d.dcZeroRun), std::end(d.dcZeroRun), 0);
    std::fill(std::begin(d.acEndRun), std::end(d.acEndRun), 0);
  }
}

}  // namespace

// A size of 320 by 240 gives 15 rows and 20 columns. The grid takes rows first, whereas this
// method takes width first.
void SetDecoderGeometry(DecoderState& d, int width, int height) {
  d.current.Allocate(width, height);
  d.grid.Resize(height / 16, width / 16);
  d.dc.Resize(width / 16);
}

// The stream holds differences from a predictor, x before y. The candidates of the mode's
// reference must have been found for this macroblock beforehand.
MotionVector ReadVector(DecoderState& d, int mode) {
  const MotionVector predictor = SearchPredictor(d.candidates[mode == kGoldenNewVector ? kGoldenFrame : kLastFrame]);
  const int x = predictor.x + ReadVectorComponent(d.first, d.models.vectors, 0);
  const int y = predictor.y + ReadVectorComponent(d.first, d.models.vectors, 1);
  return {VectorComponent(x), VectorComponent(y)};
}

void ReadMacroblockModeAndVectors(DecoderState& d, int row, int column) {
  const int index = d.grid.Index(row, column);
  // The search comes before the mode because its result selects the probabilities the mode is read
  // with.
  const int context = FindVectorCandidates(d.grid, row, column, kLastFrame, d.candidates[kLastFrame]);
  const int mode = ReadMacroblockMode(d.first, d.models.modes, d.previousMode, context);
  d.previousMode = d.mode = mode;
  d.grid.modeMap[index] = static_cast<std::uint8_t>(mode);
  const VectorCandidates& last = d.candidates[kLastFrame];
  const VectorCandidates& golden = d.candidates[kGoldenFrame];

  if (mode == kInterFourVector) {
    MotionVector luma[4];
    // All four sub-block modes precede the first vector in the stream, so the two loops cannot be
    // merged.
    for (int b = 0; b < 4; ++b) d.blocks[b].mode = ReadSubblockMode(d.first);
    for (int b = 0; b < 4; ++b) {
      switch (d.blocks[b].mode) {
        // Every new sub-block vector uses the same macroblock candidates; the vectors of earlier
        // sub-blocks do not enter its prediction.
        case kInterNewVector: luma[b] = ReadVector(d, kInterNewVector); break;
        case kInterNearest: luma[b] = last.nearest; break;
        case kInterNear: luma[b] = last.near; break;
        default: luma[b] = MotionVector{}; break;
      }
      d.blocks[b].vector = luma[b];
    }
    const MotionVector chroma = FourVectorChroma(luma);
    for (int b = 4; b < kDecoderBlocks; ++b) {
      d.blocks[b].mode = kInterFourVector;
      d.blocks[b].vector = chroma;
    }
    // The map has room for one vector per macroblock, and the last luma block's vector stands for
    // all four in later searches.
    d.grid.vectorMap[index] = luma[3];
    return;
  }

  MotionVector v;
  switch (mode) {
    case kInterNewVector: v = ReadVector(d, mode); break;
    case kInterNearest: v = last.nearest; break;
    case kInterNear: v = last.near; break;
    case kGoldenNewVector:
    case kGoldenNearest:
    case kGoldenNear:
      // The golden search is made only for the modes that use it, and must come before ReadVector,
      // which takes its predictor from these candidates.
      FindVectorCandidates(d.grid, row, column, kGoldenFrame, d.candidates[kGoldenFrame]);
      v = mode == kGoldenNewVector ? ReadVector(d, mode) : mode == kGoldenNearest ? golden.nearest : golden.near;
      break;
    // Intra and the two no-vector modes keep the zero vector.
    default: break;
  }
  d.grid.vectorMap[index] = v;
  SetBlockModes(d, mode, v);
}

void PredictBlockDc(DecoderState& d) {
  const int type = kModeReference[d.mode];
  for (DecoderBlock& block : d.blocks) {
    // Coefficient 0 holds the decoded DC residual until here. The context update needs residual
    // and level separately: -2 with a prediction of 5 stores level 3.
    const int residual = block.coefficients[0];
    const int level = residual + PredictDcLevel(*block.left, *block.above, d.dc.lastDc[block.plane], type);
    block.coefficients[0] = static_cast<std::int16_t>(level);
    UpdateDcContexts(*block.left, *block.above, d.dc.lastDc[block.plane], type, residual, level);
  }
}

namespace {

// Eight aligned 16-byte stores: a memset of this size becomes a string store, slower per block.
void ClearCoefficients(std::int16_t* coefficients) {
  // The store faults on an address that is not a multiple of 16, so the coefficients must be
  // aligned.
  for (int i = 0; i < 64; i += 8) _mm_store_si128(reinterpret_cast<__m128i*>(coefficients + i), _mm_setzero_si128());
}

}  // namespace

void InverseTransformMacroblock(DecoderState& d) {
  const IdctByCountTable& idcts = DecoderIdcts().DecoderIdctByCount;
  for (DecoderBlock& block : d.blocks) {
    idcts[block.countIndex](block.coefficients, d.quantizer.dequantFactors, block.residual);
    // Leaves the block all zero for the next macroblock, whose tokens are read into the same
    // array.
    ClearCoefficients(block.coefficients);
  }
}

void DecodeMacroblock(DecoderState& d, int row, int column) {
  // Holds for key frames, where no mode is read; on inter frames the mode reader replaces it.
  d.mode = kIntra;
  if (d.models.header.interFrame)
    ReadMacroblockModeAndVectors(d, row, column);
  else
    SetBlockModes(d, kIntra, MotionVector{});
  PrefetchReconstructionAreas(d);
  if (d.models.header.huffmanTokens)
    ReadMacroblockTokensHuffman(d);
  else
    ReadMacroblockTokensBool(d);
  // The full DC must be in place before the inverse transform, which also wipes the coefficients.
  PredictBlockDc(d);
  InverseTransformMacroblock(d);
  DecoderRecon().DecoderReconstructByMode[d.mode](d);
}

bool DecodeFrameMacroblocks(DecoderState& d) {
  DecoderModels& m = d.models;
  const FrameHeaderState& h = m.header;
  if (h.interFrame) {
    ReadModeModelUpdates(d.first, m.modes);
    ReadVectorModelUpdates(d.first, m.vectors);
  } else {
    ResetKeyFrameModels(m.coefficients, m.modes, m.vectors);
    // Key frame macroblocks do not write the maps themselves, so both are set for the whole grid
    // at once, border included.
    std::fill(d.grid.modeMap.begin(), d.grid.modeMap.end(), static_cast<std::uint8_t>(kIntra));
    std::fill(d.grid.vectorMap.begin(), d.grid.vectorMap.end(), MotionVector{});
  }
  d.previousMode = 0;
  // The last argument is true on key frames. These updates follow the mode and vector updates in
  // the same decoder, so the calls must keep this order.
  ReadCoefficientModelUpdates(d.first, m.coefficients, !h.interFrame);
  PrepareFrameTables(d);
  ResetAboveBlockContexts(d.dc, h.version);
  d.failed = false;
  // The border is skipped: 15 coded rows make a grid of 21, and the loop runs from 3 to 17.
  for (int row = kGridBorder; row < d.grid.rows - kGridBorder; ++row) {
    // Left contexts restart with each row, while the above contexts are reset once per frame and
    // carry from row to row.
    ResetLeftBlockContexts(d.dc);
    for (int column = kGridBorder; column < d.grid.columns - kGridBorder; ++column) {
      SetUpMacroblockBlocks(d, row - kGridBorder, column - kGridBorder);
      DecodeMacroblock(d, row, column);
      if (d.failed) return false;
    }
    // Tested once per row, so the rest of a row may be decoded from beyond the data before the
    // frame is refused.
    if (BitsRanOut(d)) return false;
  }
  return true;
}

}  // namespace vp6
