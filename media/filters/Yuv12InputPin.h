#pragma once
// The input pin shared by the two planar 4:2:0 conversion filters: it accepts a type only when it
// matches one of its offered entries, has a whole VIDEOINFOHEADER and a picture size.
#include "media/filters/VideoInputPin.h"

namespace ryxds {

class Yuv12InputPin : public VideoInputPin {
 public:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;

 protected:
  Yuv12InputPin(VideoProcessingFilter* filter, const std::vector<GUID>& subtypes)
      : VideoInputPin(filter, UnsizedVideoTypes(subtypes)) {}
};

// A non-zero width and height.
bool HasPictureSize(const AM_MEDIA_TYPE& type);

}  // namespace ryxds
