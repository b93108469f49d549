#pragma once
// The output pin of the video processing filters: its offered list, a connection type that an
// output sample may replace, and buffers of the output picture's size.
#include <vector>

#include "media/framework/OutputPin.h"

namespace ryxds {

class VideoOutputPin : public ryxcommon::DS::OutputPin {
 public:
  // With the filter mutex held.
  const std::vector<ryxcommon::DS::MediaType>& OfferedTypes() const { return m_mediaTypes; }
  // A new type carried by an output sample replaces the connection type.
  void ReplaceConnectionType(const AM_MEDIA_TYPE& type);

 protected:
  VideoOutputPin(ryxcommon::DS::BaseFilter* filter, ryxcommon::DS::InputPin* input);

  // At least one buffer of the output picture's size.
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;
};

}  // namespace ryxds
