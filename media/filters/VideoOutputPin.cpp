/*
 * Keeps the output pin's connection type, its offered list and its buffer size in step.
 */
#include "media/filters/VideoOutputPin.h"

#include <algorithm>
#include <limits>

#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/VideoInfo.h"

namespace ryxds {

VideoOutputPin::VideoOutputPin(ryxcommon::DS::BaseFilter* filter, ryxcommon::DS::InputPin* input)
    : OutputPin(filter, u"Output", input, true) {}

void VideoOutputPin::ReplaceConnectionType(const AM_MEDIA_TYPE& type) {
  // The copy precedes the rebuild because an override may build the list from m_mediaType.
  ryxcommon::DS::CopyMediaType(&type, &m_mediaType, true);
  RebuildMediaTypes();
}

void VideoOutputPin::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  OutputPin::DecideAllocatorProperties(properties);
  // Capping the unsigned size at the largest LONG keeps the cast below from turning negative.
  const ULONG image = std::min<ULONG>(ryxcommon::DS::GetImageSize(&m_mediaType), std::numeric_limits<LONG>::max());
  properties.cbBuffer = std::max(properties.cbBuffer, static_cast<LONG>(image));
}

}  // namespace ryxds
