#pragma once
// The output pin shared by the two planar 4:2:0 conversion filters: unconnected, it offers its
// subtypes without a size until the input connects and then as full video types of the input's
// size and frame time; it takes a proposed type only of the input's width and height.
#include <vector>

#include "media/filters/Yuv12InputPin.h"
#include "media/framework/OutputPin.h"

namespace ryxds {

class Yuv12OutputPin : public ryxcommon::DS::OutputPin {
 public:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  void RebuildMediaTypes() override;

  // With the filter mutex held.
  const std::vector<ryxcommon::DS::MediaType>& OfferedTypes() const { return m_mediaTypes; }
  // A new type carried by an output sample replaces the connection type.
  void ReplaceConnectionType(const AM_MEDIA_TYPE& type);

 protected:
  Yuv12OutputPin(Yuv12Filter* filter, Yuv12InputPin* input, std::vector<GUID> subtypes);

  // A format block, an input still acceptable to its own pin, a type this pin accepts, and the
  // input's width and height magnitude.
  bool AcceptsOutputType(const AM_MEDIA_TYPE& type) override;
  // At least one buffer of the output picture's size.
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

  Yuv12Filter* const m_owner;
  Yuv12InputPin* const m_in;

 private:
  const std::vector<GUID> m_subtypes;
};

}  // namespace ryxds
