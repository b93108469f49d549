#pragma once
// The output pin of the crop, deinterlace and resize filters: while both pins are connected it
// offers its connection type, otherwise a copy of the input pin's list; it accepts by
// AcceptVideoType against that list.
#include "media/filters/FrameInputPin.h"
#include "media/filters/VideoOutputPin.h"

namespace ryxds {

class FrameOutputPin : public VideoOutputPin {
 public:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  void BuildMediaTypes();
  void RebuildMediaTypes() override { BuildMediaTypes(); }

 protected:
  FrameOutputPin(VideoProcessingFilter* filter, FrameInputPin* input);

  FrameInputPin* const m_in;
};

}  // namespace ryxds
