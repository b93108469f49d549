#pragma once
// The input pin of the video processing filters: a fixed list of offered types while unconnected,
// and every sample handed to the filter.
#include <vector>

#include "media/framework/InputPin.h"

namespace ryxds {

class VideoProcessingFilter;

class VideoInputPin : public ryxcommon::DS::InputPin {
 public:
  HRESULT Receive(IMediaSample* sample) override;

 protected:
  VideoInputPin(VideoProcessingFilter* filter, std::vector<ryxcommon::DS::MediaType> offered);

  VideoProcessingFilter* const m_owner;
};

// Entries without a size, as SetVideo makes them: only the bitmap's size, depth and compression.
std::vector<ryxcommon::DS::MediaType> UnsizedVideoTypes(const std::vector<GUID>& subtypes);

}  // namespace ryxds
