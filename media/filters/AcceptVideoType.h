#pragma once
// The media-type acceptance rule of the crop, deinterlace and resize filters' pins, and the
// subtype classes their transforms tell apart.
#include <vector>

#include "media/framework/MediaType.h"

namespace ryxds {

enum class VideoClass { Rgb, Packed422, Yvu9, Planar420, Other };

VideoClass ClassOfSubtype(const GUID& subtype);

// Matches an offered entry, carries at least a VIDEOINFOHEADER, has a picture size, and that size
// suits the subtype: even width for packed 4:2:2, multiples of 4 for YVU9, even width and height
// for planar 4:2:0.
bool AcceptVideoType(const std::vector<ryxcommon::DS::MediaType>& offered, const AM_MEDIA_TYPE& type);

}  // namespace ryxds
