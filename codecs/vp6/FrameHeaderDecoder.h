#pragma once
// Reads a VP6 frame header: the plain leading bits, then the header fields at the start of the
// first partition, leaving the boolean decoder on that partition after them.

#include <cstdint>
#include <functional>

#include "codecs/vp6/BoolDecoder.h"
#include "codecs/vp6/HeaderBitReader.h"

namespace vp6 {

struct DisplayRatio {
  int numerator = 0;
  int denominator = 0;
  friend bool operator==(const DisplayRatio&, const DisplayRatio&) = default;
};

// The header fields of the decoder record; they persist between frames, and an inter frame
// changes only those it carries.
struct FrameHeaderState {
  bool interFrame = false;
  int quantizerIndex = 0;
  bool separatedPartitions = false;
  std::uint32_t secondPartitionOffset = 0;
  int version = 0;
  int profile = 0;
  int codedWidth = 0, codedHeight = 0;  // pixels
  int displayWidth = 0, displayHeight = 0;
  DisplayRatio horizontalRatio, verticalRatio;
  int scalingMode = 0;
  bool goldenRefresh = false;
  int edgeFilter = 0;  // 0, or 2 + the second flag
  int filterMode = 0;
  int varianceThreshold = 0;
  int vectorLengthCode = 0;
  int filterSet = 0;
  bool huffmanTokens = false;
  // Set by a key frame whose scaled display size differs from the last one.
  bool scalerReset = false;
};

// What the header asks of the decoder record around it; an unset member always succeeds.
struct FrameHeaderAllocations {
  std::function<bool(int width, int height)> reallocateFrames;  // on a coded-size change
  std::function<bool()> allocateHuffmanTables;                  // first Huffman-token frame
  std::function<void(int quantizerIndex)> setQuantizer;
};

inline constexpr int kHeaderRejected = -1;  // also a corrupt or truncated header
inline constexpr int kHeaderTablesFailed = -2;
inline constexpr int kHeaderFramesFailed = -3;
inline constexpr int kHeaderNoKeyFrame = -88;

// 0, or a negative result; the reader has been started on the frame. On 0 the boolean decoder
// stands after the header inside the first partition.
int DecodeFrameHeader(FrameHeaderState& state, HeaderBitReader& reader, BoolDecoder& decoder,
                      const FrameHeaderAllocations& allocations = {});

// Enlargement factor of one axis from coded and display 8-pixel blocks.
DisplayRatio ComputeDisplayRatio(int codedBlocks, int displayBlocks);

}  // namespace vp6
