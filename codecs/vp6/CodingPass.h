#pragma once
// The coding pass of one input picture over every stream context: code all macroblocks, estimate
// each stream's size, re-code while a stream falls outside its size bounds, then assemble each
// stream's frame and rotate its reference frames.

#include "codecs/vp6/QuantizerControl.h"
#include "codecs/vp6/StreamContext.h"

namespace vp6 {

inline constexpr int kHuffmanThresholdBits = 72000;  // simple profile: larger frames code tokens by Huffman

// The whole pass (the analysis has set every macroblock's mode). Returns 0.
int EncodeFrames(StreamContexts& contexts, QuantizerControl& control);

// Serial coding of one stream (its first slice context).
void CodeFrameMacroblocks(StreamContext& context);
// The three phases over all contexts; fork-join regions when contexts.threaded, else one thread.
void CodeFramesThreaded(StreamContexts& contexts);

// Clears a stream's token statistics, token records, zero counts and zero-run trackers.
void ClearTokenStatistics(StreamState& stream);

// Packs every stream (in parallel when threaded) and rotates its frames.
void PackStreams(StreamContexts& contexts);

}  // namespace vp6
