/*
 * Keeps the list that CheckMediaType tests against. The list is a snapshot of both pins' state, so
 * BuildMediaTypes has to run again after either connection changes.
 */
#include "media/filters/FrameOutputPin.h"

#include "media/filters/VideoProcessingFilter.h"

namespace ryxds {

FrameOutputPin::FrameOutputPin(VideoProcessingFilter* filter, FrameInputPin* input)
    : VideoOutputPin(filter, input), m_in(input) {}

HRESULT FrameOutputPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && AcceptVideoType(m_mediaTypes, *type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void FrameOutputPin::BuildMediaTypes() {
  if (m_connected && m_in->IsConnected()) {
    m_mediaTypes.assign(1, m_mediaType);
    return;
  }
  m_mediaTypes.clear();
  ryxcommon::DS::MediaType entry;
  // The first result other than S_OK ends the copy.
  for (int i = 0; m_in->GetMediaType(i, &entry) == S_OK; ++i) m_mediaTypes.push_back(entry);
}

}  // namespace ryxds
