#pragma once
// The picture of the "Test Pattern" device: eight colour bars that move one step to the left
// per frame, with the frame counter and the stream clock (hours to hundredths) in white boxes, painted
// in any of the capture subtypes (I420, YV12, YUY2, UYVY, RGB24, RGB32; RGB bottom-up for a
// positive height, top-down for a negative one).
#include "platform/dshow/Types.h"

// Paints into `data` (the format's biSizeImage bytes); false for a subtype it cannot paint.
bool PaintTestPattern(const AM_MEDIA_TYPE& format, LONG frameNumber, REFERENCE_TIME streamTime, BYTE* data);
