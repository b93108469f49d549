#include "media/filters/Yuv12InputPin.h"

#include "media/filters/Yuv12Filter.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::MediaType;
using ryxcommon::DS::MediaTypeRecord;

bool HasPictureSize(const AM_MEDIA_TYPE& type) {
  return ryxcommon::DS::GetVideoWidth(&type) != 0 && ryxcommon::DS::GetVideoHeight(&type) != 0;
}

std::vector<MediaType> UnsizedVideoTypes(const std::vector<GUID>& subtypes) {
  std::vector<MediaType> types;
  for (const GUID& subtype : subtypes)
    types.emplace_back(MediaTypeRecord{MEDIATYPE_Video, subtype, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), TRUE});
  return types;
}

Yuv12InputPin::Yuv12InputPin(Yuv12Filter* filter, const std::vector<GUID>& subtypes)
    : InputPin(filter, u"Input"), m_owner(filter) {
  SetPreferredMediaTypes(UnsizedVideoTypes(subtypes));
}

HRESULT Yuv12InputPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && MatchesOfferedType(*type) && HasPictureSize(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Yuv12InputPin::Receive(IMediaSample* sample) { return m_owner->ReceiveSample(sample); }

}  // namespace ryxds
