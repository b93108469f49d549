/*
 * Accepts an input type only if it is non-null, matches an offered entry and has a size, tested in
 * that order.
 */
#include "media/filters/Yuv12InputPin.h"

#include "media/framework/VideoInfo.h"

namespace ryxds {

bool HasPictureSize(const AM_MEDIA_TYPE& type) {
  return ryxcommon::DS::GetVideoWidth(&type) != 0 && ryxcommon::DS::GetVideoHeight(&type) != 0;
}

HRESULT Yuv12InputPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && MatchesOfferedType(*type) && HasPictureSize(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace ryxds
