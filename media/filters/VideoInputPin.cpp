/*
 * Builds the list of types an input pin offers and passes each received sample to the owning
 * filter, with no queue between.
 */
#include "media/filters/VideoInputPin.h"

#include "media/filters/VideoProcessingFilter.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::MediaType;
using ryxcommon::DS::MediaTypeRecord;

// The emplaced record sets video major type, subtype, format type, the fixed VIDEOINFOHEADER size
// and TRUE.
std::vector<MediaType> UnsizedVideoTypes(const std::vector<GUID>& subtypes) {
  std::vector<MediaType> types;
  for (const GUID& subtype : subtypes)
    types.emplace_back(MediaTypeRecord{MEDIATYPE_Video, subtype, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), TRUE});
  return types;
}

VideoInputPin::VideoInputPin(VideoProcessingFilter* filter, std::vector<MediaType> offered)
    : InputPin(filter, u"Input"), m_owner(filter) {
  SetPreferredMediaTypes(std::move(offered));
}

HRESULT VideoInputPin::Receive(IMediaSample* sample) { return m_owner->ReceiveSample(sample); }

}  // namespace ryxds
