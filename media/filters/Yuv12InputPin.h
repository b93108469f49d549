#pragma once
// The input pin shared by the two planar 4:2:0 conversion filters: it offers a fixed list of
// subtypes while unconnected, accepts a type only when it matches one of its offered entries,
// has a whole VIDEOINFOHEADER and a picture size, and hands every sample to its filter.
#include <vector>

#include "media/framework/InputPin.h"

namespace ryxds {

class Yuv12Filter;

class Yuv12InputPin : public ryxcommon::DS::InputPin {
 public:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT Receive(IMediaSample* sample) override;

 protected:
  Yuv12InputPin(Yuv12Filter* filter, const std::vector<GUID>& subtypes);

  Yuv12Filter* const m_owner;
};

// The pins' common acceptance rule: an offered entry matched, a format block of at least a
// VIDEOINFOHEADER, and a non-zero width and height.
bool HasPictureSize(const AM_MEDIA_TYPE& type);
// Entries without a size, as SetVideo makes them: only the bitmap's size, depth and compression.
std::vector<ryxcommon::DS::MediaType> UnsizedVideoTypes(const std::vector<GUID>& subtypes);

}  // namespace ryxds
