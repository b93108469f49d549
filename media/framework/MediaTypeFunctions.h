#pragma once
// Allocation, copying and freeing of AM_MEDIA_TYPE records and their format blocks: the graph
// layer's helpers under the framework's names (the rules are the same).
#include "platform/dshow/MediaTypeHelpers.h"

namespace ryxcommon::DS {

using ::AllocFormatBuffer;
using ::CopyMediaType;
using ::DeleteMediaType;
using ::FreeMediaType;
using ::IsPartiallySpecified;

}  // namespace ryxcommon::DS
