/*
 * Parses a frame header in two stages: plain leading bits, then fields read through the boolean
 * decoder, which is started on the first partition in between. DecodeFrameHeader reads what both
 * frame kinds share and branches to the key or inter reader. An inter frame is interpreted by the
 * version and profile that a key frame stored, so frames must be parsed in coding order with the
 * same state. Fields are stored as they are read, so a negative result can leave the state partly
 * updated.
 */
#include "codecs/vp6/FrameHeaderDecoder.h"

namespace vp6 {
namespace {

// Before the first key frame the ratio is 0/0 and the size 0, so the old scaled size comes out as
// 0 and that key frame reports a scaler reset.
int ScaledSize(int coded, const DisplayRatio& r) { return coded * r.numerator / (r.denominator ? r.denominator : 1); }

// Filter mode 2 with its threshold and vector length code, mode 1 (bicubic: our encoder writes it
// and it decodes like any other, so it is not refused), or mode 0.
void ReadFilterInformation(FrameHeaderState& s, BoolDecoder& d, int thresholdShift) {
  if (BoolDecoderRead(d, 128)) {
    s.filterMode = 2;
    // A shift of 5 puts the 5-bit value in units of 32: a coded 2 means a threshold of 64.
    s.varianceThreshold = static_cast<int>(BoolDecoderReadLiteral(d, 5)) << thresholdShift;
    s.vectorLengthCode = static_cast<int>(BoolDecoderReadLiteral(d, 3));
  } else {
    s.filterMode = BoolDecoderRead(d, 128) ? 1 : 0;
  }
}

// The partition offsets of the leading bytes; the first partition ends where the second starts.
bool StartFirstPartition(const FrameHeaderState& s, const HeaderBitReader& r, std::size_t start, BoolDecoder& d) {
  if (r.size <= start) return false;
  std::size_t end = r.size;
  if (s.separatedPartitions) {
    // The second partition may start at the very end of the data but not at or before `start`, so
    // the boolean decoder gets at least one byte.
    if (s.secondPartitionOffset <= start || s.secondPartitionOffset > r.size) return false;
    end = s.secondPartitionOffset;
  }
  BoolDecoderStart(d, r.data + start, end - start);
  return true;
}

int ReadKeyFrame(FrameHeaderState& s, HeaderBitReader& r, BoolDecoder& d, const FrameHeaderAllocations& a) {
  s.version = static_cast<int>(HeaderBitsRead(r, 5));
  s.profile = static_cast<int>(HeaderBitsRead(r, 2));
  if (s.version > 8) return kHeaderRejected;
  // No interlaced decoding: the frame is refused rather than read with a stale boolean decoder.
  if (HeaderBitsRead(r, 1)) return kHeaderRejected;
  if (s.separatedPartitions) s.secondPartitionOffset = HeaderBitsRead(r, 16);
  // The plain part of a key frame is 16 bits, 2 bytes, and the optional partition offset adds 2
  // more; an inter frame has 1 byte, or 3.
  if (!StartFirstPartition(s, r, s.separatedPartitions ? 4 : 2, d)) return kHeaderRejected;

  int blocks[4];
  // Sizes are coded in 16-pixel macroblocks, rows before columns, and doubled to the 8-pixel
  // blocks that ComputeDisplayRatio takes: a coded 30 gives 60 blocks, or 480 pixels.
  for (int& b : blocks) b = 2 * static_cast<int>(BoolDecoderReadLiteral(d, 8));
  if (blocks[0] == 0 || blocks[1] == 0) return kHeaderRejected;
  const int height = 8 * blocks[0], width = 8 * blocks[1];
  s.displayHeight = 8 * blocks[2];
  s.displayWidth = 8 * blocks[3];
  const DisplayRatio oldHorizontal = s.horizontalRatio, oldVertical = s.verticalRatio;
  s.verticalRatio = ComputeDisplayRatio(blocks[0], blocks[2]);
  s.horizontalRatio = ComputeDisplayRatio(blocks[1], blocks[3]);
  s.scalingMode = static_cast<int>(BoolDecoderReadLiteral(d, 2));

  const int oldWidth = s.codedWidth, oldHeight = s.codedHeight;
  if (width != oldWidth || height != oldHeight) {
    s.codedWidth = width;
    s.codedHeight = height;
    if (a.reallocateFrames && !a.reallocateFrames(width, height)) return kHeaderFramesFailed;
  }
  // Compares scaled sizes, so a change from 320 at 2/1 to 640 at 1/1 needs no reset. This is why
  // the old ratios and sizes were saved before being overwritten.
  s.scalerReset = ScaledSize(width, s.horizontalRatio) != ScaledSize(oldWidth, oldHorizontal) ||
                  ScaledSize(height, s.verticalRatio) != ScaledSize(oldHeight, oldVertical);

  if (s.profile == 0) {
    s.filterSet = 14;
    s.filterMode = 0;
    return 0;
  }
  ReadFilterInformation(s, d, s.version <= 7 ? 5 : 0);
  s.filterSet = s.version > 7 ? static_cast<int>(BoolDecoderReadLiteral(d, 4)) : 16;
  return 0;
}

int ReadInterFrame(FrameHeaderState& s, HeaderBitReader& r, BoolDecoder& d) {
  if (s.version == 0) return kHeaderNoKeyFrame;
  if (s.separatedPartitions) s.secondPartitionOffset = HeaderBitsRead(r, 16);
  if (!StartFirstPartition(s, r, s.separatedPartitions ? 3 : 1, d)) return kHeaderRejected;
  s.scalerReset = false;
  s.goldenRefresh = BoolDecoderRead(d, 128) != 0;
  if (s.profile == 0) {
    s.filterSet = 14;
    s.filterMode = 0;
    return 0;
  }
  s.edgeFilter = BoolDecoderRead(d, 128) ? 2 + BoolDecoderRead(d, 128) : 0;
  // From version 8 on, a flag tells whether new filter fields follow; when it is 0, the values of
  // earlier frames stay in force.
  if (s.version <= 7) {
    s.filterSet = 16;
  } else if (BoolDecoderRead(d, 128)) {
    ReadFilterInformation(s, d, 0);
    s.filterSet = static_cast<int>(BoolDecoderReadLiteral(d, 4));
  }
  return 0;
}

}  // namespace

// Takes the smallest of the factors 1, 5/4, 5/3 and 2 that reaches the display size; beyond double
// size it stays at 2. With 30 coded and 45 display blocks, 150 is below 180 but not below 135, so
// 5/3 results.
DisplayRatio ComputeDisplayRatio(int c, int d) {
  if (c >= d) return {1, 1};
  if (5 * c >= 4 * d) return {5, 4};
  if (5 * c >= 3 * d) return {5, 3};
  return {2, 1};
}

int DecodeFrameHeader(FrameHeaderState& s, HeaderBitReader& r, BoolDecoder& d, const FrameHeaderAllocations& a) {
  if (r.size == 0) return kHeaderRejected;
  s.interFrame = HeaderBitsRead(r, 1) != 0;
  s.quantizerIndex = static_cast<int>(HeaderBitsRead(r, 6));
  s.separatedPartitions = HeaderBitsRead(r, 1) != 0;
  const int rc = s.interFrame ? ReadInterFrame(s, r, d) : ReadKeyFrame(s, r, d, a);
  if (rc) return rc;
  s.huffmanTokens = BoolDecoderRead(d, 128) != 0;
  // A header that needed bytes past its partition is a truncated frame.
  if (BoolDecoderOverrun(d)) return kHeaderRejected;
  // Runs for each frame with the flag set, so the callback has to cope with tables that exist
  // already. The quantizer is set last, after every check has passed.
  if (s.huffmanTokens && a.allocateHuffmanTables && !a.allocateHuffmanTables()) return kHeaderTablesFailed;
  if (a.setQuantizer) a.setQuantizer(s.quantizerIndex);
  return 0;
}

}  // namespace vp6
