#pragma once
// The picture size of an H.264 stream from its decoder configuration record (the body of an AVC
// sequence-header tag after the five bytes of flags, packet type and composition time).
#include <cstdint>

#include "FLVTagHeader.h"

namespace FLVUtils {

// Sets the size from every sequence parameter set of the record (a later one wins); a record
// cut short sets what its complete sets give. Reads never pass the given bytes.
void AvcPictureSize(const uint8_t* record, uint32_t size, FlvPictureSize& out);

} // namespace FLVUtils
