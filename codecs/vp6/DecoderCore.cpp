/*
 * Decodes one frame straight into the decoder record: it snapshots the models, parses the header,
 * starts the token coder and rebuilds the macroblocks in d.current. Success rotates d.current into
 * d.last and refreshes d.golden where the header asks for it; failure puts the snapshot back. The
 * smoothed quantizer and time averages kept here later steer post-processing in the output step.
 */
#include "codecs/vp6/DecoderCore.h"

#include <utility>

#include "codecs/vp6/MacroblockDecoder.h"
#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

FrameHeaderAllocations Allocations(DecoderState& d) {
  FrameHeaderAllocations a;
  a.reallocateFrames = [&d](int width, int height) {
    SetDecoderGeometry(d, width, height);
    return true;
  };
  a.allocateHuffmanTables = [&d] {
    if (!d.huffmanTables) d.huffmanTables = std::make_unique<TokenHuffmanTables>();
    return true;
  };
  a.setQuantizer = [&d](int index) {
    d.quantizer.quantizerIndex = index;
    SetupDequantization(d.quantizer);
  };
  return a;
}

// The token coder: the second partition's when the frame has one, else the first partition's.
bool StartTokenCoder(DecoderState& d, const std::uint8_t* data, std::size_t size) {
  const FrameHeaderState& h = d.models.header;
  d.tokenDecoder = &d.first;
  // Without a second partition the tokens continue on d.first, which is accepted just for a
  // nonzero profile with bool-coded tokens.
  if (!h.separatedPartitions) return h.profile != 0 && !h.huffmanTokens;
  const std::size_t offset = h.secondPartitionOffset;
  // Rejecting an offset at or past the end keeps size - offset from wrapping round and leaves at
  // least one byte to read.
  if (offset >= size) return false;
  if (h.huffmanTokens) {
    HuffmanBitsStart(d.huffman, data + offset, size - offset);
  } else {
    BoolDecoderStart(d.second, data + offset, size - offset);
    d.tokenDecoder = &d.second;
  }
  return true;
}

void MatchSize(BorderedFrame& frame, const BorderedFrame& to) {
  if (frame.width != to.width || frame.height != to.height) frame.Allocate(to.width, to.height);
}

void CommitFrame(DecoderState& d) {
  const FrameHeaderState& h = d.models.header;
  // The old last frame becomes the next decoding target, so it may still have the size from before
  // a geometry change.
  std::swap(d.current, d.last);
  MatchSize(d.current, d.last);
  // Vectors may point into the border area, so it must be filled before the next frame predicts
  // from d.last.
  ExtendBorders(d.last);
  if (!h.interFrame || h.goldenRefresh) {
    MatchSize(d.golden, d.last);
    CopyFrame(d.last, d.golden);
  }
  if (const auto end = PredictionFilters().EndSimdSection) end();
}

}  // namespace

int DecodeFrameCore(DecoderState& d, const std::uint8_t* data, std::size_t size) {
  const std::uint32_t start = d.clock.Now();
  // The header is parsed directly into d.models, so undoing a bad frame needs this full copy.
  const DecoderModels saved = d.models;
  HeaderBitReader reader;
  HeaderBitsStart(reader, data, size);
  const bool decoded = DecodeFrameHeader(d.models.header, reader, d.first, Allocations(d)) == 0 &&
                       StartTokenCoder(d, data, size) && DecodeFrameMacroblocks(d);
  if (!decoded) {
    // The sizes have to be compared before the restore overwrites the new ones.
    const bool resized = saved.header.codedWidth != d.models.header.codedWidth ||
                         saved.header.codedHeight != d.models.header.codedHeight;
    d.models = saved;
    if (resized) SetDecoderGeometry(d, saved.header.codedWidth, saved.header.codedHeight);
    return kFrameRejected;
  }
  CommitFrame(d);
  const FrameHeaderState& h = d.models.header;
  // A rounded 3:1 average: 20 followed by index 40 gives (60 + 40 + 2) / 4 = 25. A key frame
  // restarts it at its own index.
  d.smoothedQuantizer = h.interFrame ? (3 * d.smoothedQuantizer + h.quantizerIndex + 2) / 4 : h.quantizerIndex;
  d.lastDecodeTime = d.clock.MicrosecondsSince(start);
  // Must run before the increment, since a count of zero marks the first sample.
  d.decodeTimeAverage = UpdateTimeAverage(d.decodeTimeAverage, d.lastDecodeTime, d.frameCount == 0);
  ++d.frameCount;
  return kFrameDecoded;
}

}  // namespace vp6
