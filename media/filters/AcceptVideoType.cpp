/*
 * Decides whether a video media type is acceptable and sorts subtypes into the classes that
 * decision needs. AcceptVideoType looks for a matching offered entry, then checks the format
 * block, then the picture size, and last asks ClassOfSubtype which divisibility rule applies.
 * Neither function keeps state.
 */
#include "media/filters/AcceptVideoType.h"

#include <algorithm>

#include "media/framework/VideoInfo.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

VideoClass ClassOfSubtype(const GUID& subtype) {
  const auto any = [&](std::initializer_list<GUID> list) {
    return std::find(list.begin(), list.end(), subtype) != list.end();
  };
  if (any({MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_ARGB32, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB565,
           MEDIASUBTYPE_ARGB1555, MEDIASUBTYPE_RGB8, MEDIASUBTYPE_RGB4, MEDIASUBTYPE_RGB1}))
    return VideoClass::Rgb;
  if (any({MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YVYU})) return VideoClass::Packed422;
  if (subtype == MEDIASUBTYPE_YVU9) return VideoClass::Yvu9;
  if (any({MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV, MEDIASUBTYPE_YV12, FourCCGuid("Y12I")})) return VideoClass::Planar420;
  return VideoClass::Other;
}

bool AcceptVideoType(const std::vector<ryxcommon::DS::MediaType>& offered, const AM_MEDIA_TYPE& type) {
  const bool matched = std::any_of(offered.begin(), offered.end(),
                                   [&](const ryxcommon::DS::MediaType& entry) { return entry.MatchesPartial(type); });
  // The block's presence and length are settled before the width and height are taken from the
  // type.
  if (!matched || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER)) return false;
  const LONG width = ryxcommon::DS::GetVideoWidth(&type);
  const LONG height = ryxcommon::DS::GetVideoHeight(&type);
  if (width == 0 || height == 0) return false;
  // Comparing the remainder with 0 also works for a negative height: -6 passes the planar 4:2:0
  // test and -5 fails. RGB and unlisted subtypes pass with any nonzero size.
  switch (ClassOfSubtype(type.subtype)) {
    case VideoClass::Packed422:
      return width % 2 == 0;
    case VideoClass::Yvu9:
      return width % 4 == 0 && height % 4 == 0;
    case VideoClass::Planar420:
      return width % 2 == 0 && height % 2 == 0;
    default:
      return true;
  }
}

}  // namespace ryxds
