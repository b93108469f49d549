#pragma once
// The input pin of the crop, deinterlace and resize filters: types accepted by AcceptVideoType
// against its offered list.
#include "media/filters/AcceptVideoType.h"
#include "media/filters/VideoInputPin.h"

namespace ryxds {

class FrameInputPin : public VideoInputPin {
 public:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;

 protected:
  FrameInputPin(VideoProcessingFilter* filter, const std::vector<GUID>& subtypes)
      : VideoInputPin(filter, UnsizedVideoTypes(subtypes)) {}
};

}  // namespace ryxds
