#pragma once
// The encoder state of one output stream and its slice contexts: frame buffers, macroblock grid and
// arrays, token records and statistics, the DC contexts and the rate inputs of the coding pass.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "codecs/vp6/BitstreamEncoder.h"
#include "codecs/vp6/BlockPredictor.h"
#include "codecs/vp6/BorderedFrame.h"
#include "codecs/vp6/CycleClock.h"
#include "codecs/vp6/DcContexts.h"
#include "codecs/vp6/Quantizer.h"
#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/ScanTables.h"
#include "codecs/vp6/Tokenizer.h"

namespace vp6 {

inline constexpr int kMaxStreams = 10;

// Results in the installable compressors' convention.
inline constexpr int kCodecOk = 0;
inline constexpr int kCodecBadParameter = -6;
inline constexpr int kCodecBadSize = -7;
inline constexpr int kBlocksPerMacroblock = 6;

// Written by the rate control before each coding pass.
struct RateInputs {
  int target = 0;             // this frame's target, bits
  int averageFrameBits = 0;   // bits a frame at the nominal rate
  bool bufferModelOn = false;
  std::int64_t bufferLevel = 0;
  std::int64_t optimalBuffer = 0;
  int endUsage = 0;            // 1: file playback
  int maxAllowedDatarate = 0;  // percent of the target
  int pass = 0;                // 2: second pass of two
  int quickCompress = 0;       // 0..3
  int currentFloor = 0;        // lowest index this frame; the pass may lower it
  int configuredFloor = 0;     // 63 - Quality
  int highestIndex = 63;       // 64 - BestAllowedQ
  bool widePicture = false;    // coded width 480 or more
  int errorResilience = 0;
};

// Per-stream working values of one call of the pass.
struct StreamPassWork {
  int upper = 0;
  int lower = 0;
  int workingFloor = 0;
  int workingCeiling = 0;
  int estimate = 0;
  int previousIndex = 0;
  bool indexChanged = false;
  int codings = 0;
};

// One block of the current macroblock.
struct BlockRecord {
  const std::uint8_t* source = nullptr;
  int sourceStride = 0;
  int plane = 0;              // 0 Y, 1 U, 2 V
  std::ptrdiff_t offset = 0;  // from the plane's origin in every bordered frame
  int stride = 0;
  MotionVector vector;
  DcContextEntry* left = nullptr;
  DcContextEntry* above = nullptr;
};

// What the slices of one stream share (owned by its first slice context).
struct StreamState {
  BitstreamEncoder bitstream;  // header, grid, tokens, statistics, models
  QuantizerRecord quantizer;
  ScanTables scan;
  FramePredictionRoutines routines;
  BorderedFrame current, last, golden;
  PlanarPicture source;  // the coded-size picture of this frame
  DcContexts dc;
  ZeroRunTrackers runs;
  std::uint16_t zeroCounts[64] = {};  // merged over the slices, by raster position

  // Per bordered macroblock: six blocks of transform output (raster, the DC unpredicted), the
  // quantised values (zig-zag) and the coefficient count indexes.
  std::vector<std::int16_t> coefficients;
  std::vector<std::int16_t> quantized;
  std::vector<std::uint8_t> countIndexes;

  // Token costs of the last estimate, 1/64 bit.
  int dcCost[kPlaneTypes][kTokenCount] = {};
  int acCost[kPlaneTypes][kTokenContexts][kCoefficientBands][kTokenCount] = {};
  int runCost[2][64] = {};
  std::int64_t modeVectorBits = 0;  // from the analysis pass, 1/64 bit

  RateInputs rate;
  StreamPassWork work;
  bool goldenUpdated = false;
  std::vector<std::uint8_t> output;  // the assembled frame

  int CodedRows() const { return bitstream.grid.CodedRows(); }
  int CodedColumns() const { return bitstream.grid.CodedColumns(); }
  PredictionFilterSettings PredictionSettings() const;
};

struct StreamContext {
  int index = 0;
  int stream = 0;
  int slice = 0;
  int firstRow = 0;  // bordered macroblock rows of the slice's band
  int endRow = 0;
  StreamState* state = nullptr;
  std::unique_ptr<StreamState> owned;  // first slice only
  BlockRecord blocks[kBlocksPerMacroblock];
  // DC prediction of the macroblock in hand, for its tokens: the neighbours' nonzero flags before
  // the update and the full quantised DC.
  struct PendingDc {
    int aboveFlag = 0;
    int leftFlag = 0;
    int level = 0;
  } pendingDc[kBlocksPerMacroblock];
  std::uint16_t zeroCounts[64] = {};  // this slice's, merged into the stream's
  CodecClock clock;
  std::uint32_t codingTimeAverage = 0;
  std::uint32_t packingTimeAverage = 0;
  bool timed = false;
  bool packTimed = false;
};

// Stream contexts of one instance: streams outer, slices inner.
struct StreamContexts {
  int streamCount = 0;
  int slicesPerStream = 1;
  bool threaded = false;
  std::vector<StreamContext> contexts;
  std::vector<std::uint8_t> sourceBuffer;  // context 0's

  StreamContext& First(int stream) { return contexts[static_cast<std::size_t>(stream) * slicesPerStream]; }
  // work(0) .. work(count - 1): a fork-join region when threaded, else in order on this thread.
  void ForEach(int count, const std::function<void(int)>& work) const;
};

struct StreamSize {
  int width = 0;  // coded size, multiples of 16
  int height = 0;
};

// Builds the contexts and frame states; slices split the macroblock rows into equal bands of at
// least one row, the last band taking the rest. Streams 1..10, slices at least 1 (else
// kCodecBadParameter); sizes positive multiples of 16 (else kCodecBadSize).
int CreateStreamContexts(StreamContexts& contexts, const std::vector<StreamSize>& sizes, int slicesPerStream,
                          bool threaded);
// Rebuilds every stream's frame state at a new coded size (a key frame follows); the slices keep
// their count. kCodecBadSize for a size that is not a positive multiple of 16.
int ResizeStreams(StreamContexts& contexts, const StreamSize& size);
// Copies the picture of the first stream's coded size into the source buffer every stream codes
// from. Streams of another size need a resampled picture: kCodecBadSize, nothing handed over.
int HandOverPicture(StreamContexts& contexts, const PlanarPicture& picture);
// Sizes the source buffer for the first stream's coded size (luma, then U and V, packed at their
// widths) and points every stream's source at it.
void SizeSourceBuffer(StreamContexts& contexts);

}  // namespace vp6
