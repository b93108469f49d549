/*
 * Derives the output pin's offered types from the state of both pins and checks proposed types
 * against the input's picture.
 */
#include "media/filters/Yuv12OutputPin.h"

#include "media/filters/Yuv12Filter.h"
#include "media/framework/VideoInfo.h"

namespace ryxds {

using ryxcommon::DS::GetVideoHeight;
using ryxcommon::DS::GetVideoWidth;
using ryxcommon::DS::MediaType;

Yuv12OutputPin::Yuv12OutputPin(Yuv12Filter* filter, Yuv12InputPin* input, std::vector<GUID> subtypes)
    : VideoOutputPin(filter, input), m_owner(filter), m_in(input), m_subtypes(std::move(subtypes)) {}

HRESULT Yuv12OutputPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && MatchesOfferedType(*type) && HasPictureSize(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Must run after either connection changes: a connected output offers just its own type, an
// unconnected input gives unsized types, and otherwise each subtype takes the input's size and
// frame time.
void Yuv12OutputPin::RebuildMediaTypes() {
  if (m_connected) {
    m_mediaTypes.assign(1, m_mediaType);
    return;
  }
  if (!m_in->IsConnected()) {
    m_mediaTypes = UnsizedVideoTypes(m_subtypes);
    return;
  }
  const AM_MEDIA_TYPE& input = m_in->ConnectionType();
  m_mediaTypes.clear();
  for (const GUID& subtype : m_subtypes)
    m_mediaTypes.emplace_back(subtype, GetVideoWidth(&input), GetVideoHeight(&input),
                              ryxcommon::DS::GetAvgTimePerFrame(&input));
}

bool Yuv12OutputPin::AcceptsOutputType(const AM_MEDIA_TYPE& type) {
  const AM_MEDIA_TYPE& input = m_in->ConnectionType();
  // The format block is tested before the size is read, and the input type is checked again by its
  // own pin.
  return type.pbFormat && type.cbFormat > 0 && m_in->CheckMediaType(&input) == S_OK && CheckMediaType(&type) == S_OK &&
         GetVideoWidth(&type) == GetVideoWidth(&input) && GetVideoHeight(&type) == GetVideoHeight(&input);
}

}  // namespace ryxds
