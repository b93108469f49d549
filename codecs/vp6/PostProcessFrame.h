#pragma once
// Post-processing of whole frames: the plain deblock, the flat-area deblock that measures block
// activity, the deringing chosen by that activity, and the run of them by level.

#include "codecs/vp6/BorderedFrame.h"
#include "codecs/vp6/PostprocRoutines.h"

namespace vp6 {

void PostDeblockFrame(const PostprocSlots& slots, PostProcessRecord& record, const BorderedFrame& source,
                      BorderedFrame& destination);
void PostFlatDeblockFrame(const PostprocSlots& slots, PostProcessRecord& record, const BorderedFrame& source,
                          BorderedFrame& destination);
// One plane (stride, activity base, blocks per row and bands); rows 0-3, the bands, the last one.
void PostFlatDeblockPlane(const PostprocSlots& slots, PostProcessRecord& record, const std::uint8_t* source,
                          std::uint8_t* destination, int stride, int firstIndex, int blocks, int bands);
// Works in place when source and destination are one frame (as the run by level calls it).
void PostDeringFrame(const PostprocSlots& slots, PostProcessRecord& record, const BorderedFrame& source,
                     BorderedFrame& destination);

// A decoder's post-processing: the record and the frame it writes (made at first use).
struct PostProcessState {
  PostProcessRecord record;
  BorderedFrame frame;
};

// The filters of `level` (0, 1: none; 2, 3 and above 8: flat deblock, border, deringing; 4: flat
// deblock; 5, 6: as 2, then noise; 7: flat deblock, then noise; 8: plain deblock) on `decoded`
// with quantizer index q. Returns the frame to hand out: `decoded` itself for levels 0 and 1.
const BorderedFrame& RunPostProcessing(const PostprocSlots& slots, PostProcessState& state, int level, int q,
                                       const BorderedFrame& decoded);

}  // namespace vp6
