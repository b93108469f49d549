#pragma once
// The decoder record of one VP6 stream: header fields, bit readers, probability models, the
// macroblock grid and DC contexts, the six block records of the current macroblock and the frames.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/vp6/BitstreamEncoder.h"
#include "codecs/vp6/BoolDecoder.h"
#include "codecs/vp6/BorderedFrame.h"
#include "codecs/vp6/BlockPredictor.h"
#include "codecs/vp6/CycleClock.h"
#include "codecs/vp6/DcContexts.h"
#include "codecs/vp6/FrameHeaderDecoder.h"
#include "codecs/vp6/HuffmanBitReader.h"
#include "codecs/vp6/HuffmanTree.h"
#include "codecs/vp6/MacroblockGrid.h"
#include "codecs/vp6/PostProcessFrame.h"
#include "codecs/vp6/ProbabilityModels.h"
#include "codecs/vp6/Quantizer.h"
#include "codecs/vp6/ScanTables.h"

namespace vp6 {

inline constexpr int kDecoderBlocks = 6;

struct DecoderBlock {
  int plane = 0;
  int stride = 0;
  std::ptrdiff_t offset = 0;  // of the block's first pixel from its plane's origin
  int row = 0, column = 0;    // of the first pixel in the picture
  int mode = 0;
  MotionVector vector;  // quarter pixels luma, eighth pixels chroma
  int countIndex = 0;
  DcContextEntry* left = nullptr;
  DcContextEntry* above = nullptr;
  alignas(16) std::int16_t coefficients[64] = {};  // by storage index of the transform set
  alignas(16) std::int16_t residual[64] = {};
};

// Trees and 6-bit lookups of the Huffman-coded token partition.
struct TokenHuffmanTables {
  HuffmanNode dcTree[kPlaneTypes][11];
  std::uint16_t dcLookup[kPlaneTypes][64];
  HuffmanNode acTree[kTokenContexts][kPlaneTypes][kCoefficientBands][11];
  std::uint16_t acLookup[kTokenContexts][kPlaneTypes][kCoefficientBands][64];
  HuffmanNode runTree[2][8];
  std::uint16_t runLookup[2][64];
};

// What a frame may change besides the pictures; kept aside so that a failed frame changes nothing.
struct DecoderModels {
  FrameHeaderState header;
  CoefficientModel coefficients{};
  ModeModel modes{};
  VectorModel vectors{};
};

struct DecoderState {
  DecoderModels models;
  BoolDecoder first;   // header, modes, vectors and models
  BoolDecoder second;  // boolean tokens of a separated partition
  BoolDecoder* tokenDecoder = &first;
  HuffmanBitReader huffman;
  std::unique_ptr<TokenHuffmanTables> huffmanTables;  // allocated with the first Huffman-token frame

  ScanTables scan;
  std::uint8_t positions[64] = {};  // scan position -> storage index of the transform set
  const std::int8_t* bands = nullptr;  // scan position 0..64 -> AC band (-1 the DC)
  int dcZeroRun[kPlaneTypes] = {};
  int acEndRun[kPlaneTypes] = {};

  MacroblockGrid grid;
  DcContexts dc;
  VectorCandidates candidates[3];  // by reference frame 1 (last) and 2 (golden)
  int previousMode = 0;
  int mode = 0;
  DecoderBlock blocks[kDecoderBlocks];

  QuantizerRecord quantizer;
  BorderedFrame current, last, golden;
  alignas(16) std::int16_t prediction[64] = {};
  alignas(16) std::uint8_t scratch[kScratchSize] = {};
  // Set when the frame cannot be decoded safely (a reference fetch outside the planes).
  bool failed = false;

  CodecClock clock;
  int smoothedQuantizer = 0;
  std::uint32_t lastDecodeTime = 0;
  std::uint32_t decodeTimeAverage = 0;
  std::uint32_t frameCount = 0;

  // Frame output: the post-processing level (fixed, or chosen per frame from the times below when
  // the processor share is above 0), the level clamp, the post-processing and the display frame.
  int processorShare = 0;  // percent; 0: the fixed level
  int postLevel = 0;
  int blackLevel = 0;  // 0: no clamp
  int whiteLevel = 0;
  std::unique_ptr<PostProcessState> post;  // made at the first post-processed frame
  BorderedFrame scaled;                    // the display-size frame of a picture coded smaller
  std::uint32_t conversionTimeAverage = 0;  // measured by the caller that converts the output
  bool conversionTimed = false;
  std::uint32_t postTimeAverage[10] = {};  // by level modulo 10
  bool postTimed[10] = {};
};

}  // namespace vp6
