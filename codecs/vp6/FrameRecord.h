#pragma once
// The frame record operations over a bordered frame, with the codec's result codes.

#include "codecs/vp6/BorderedFrame.h"

namespace vp6 {

// 0; -1 when the planes cannot be allocated; -2 for no record. Frees any earlier planes first.
int AllocateFrameRecord(BorderedFrame* record, int width, int height, int border);
// Luma lines to 0, chroma lines to 128, from each plane's first pixel (0; -1 for no record).
int ClearFrameRecord(BorderedFrame* record);
int FreeFrameRecord(BorderedFrame* record);

}  // namespace vp6
