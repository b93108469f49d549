#pragma once
// Hands the H.264 library layer the product's colour converters (the YUY2 input kernel and the
// registry's output converters), once per process, and returns the layer's entry points.

#include "platform/vendor/Kestavc.h"

namespace ryxds {

const kestavc::EntryPoints& KestavcWithConverters();

// A planar 4:2:0 picture into a slot of format I420, YV12, UYVY, YUY2, BGR3 or BGRA.
bool ConvertPlanarToSlot(const kestavc::PlanarPicture& picture, kestavc::PictureSlot& slot);

}  // namespace ryxds
