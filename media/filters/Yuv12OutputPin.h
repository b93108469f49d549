#pragma once
// The output pin shared by the two planar 4:2:0 conversion filters: unconnected, it offers its
// subtypes without a size until the input connects and then as full video types of the input's
// size and frame time; it takes a proposed type only of the input's width and height.
#include <vector>

#include "media/filters/Yuv12InputPin.h"
#include "media/filters/VideoOutputPin.h"

namespace ryxds {

class Yuv12Filter;

class Yuv12OutputPin : public VideoOutputPin {
 public:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  void RebuildMediaTypes() override;

 protected:
  Yuv12OutputPin(Yuv12Filter* filter, Yuv12InputPin* input, std::vector<GUID> subtypes);

  // A format block, an input still acceptable to its own pin, a type this pin accepts, and the
  // input's width and height magnitude.
  bool AcceptsOutputType(const AM_MEDIA_TYPE& type) override;

  Yuv12Filter* const m_owner;
  Yuv12InputPin* const m_in;

 private:
  const std::vector<GUID> m_subtypes;
};

}  // namespace ryxds
