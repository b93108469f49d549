#pragma once
// What the two planar 4:2:0 conversion filters share: the output-subtype setting with its
// 16-byte persisted form and the operations of their private interfaces.
#include <vector>

#include "media/filters/VideoTransformFilter.h"
#include "media/filters/Yuv12InputPin.h"
#include "media/filters/Yuv12OutputPin.h"

namespace ryxds {

class Yuv12Filter : public VideoTransformFilter {
 public:
  static constexpr ULONG kPersistedSize = 16;

  // The private interface's operations.
  HRESULT InputSubtype(GUID* subtype);
  HRESULT OutputMediaTypes(std::vector<ryxcommon::DS::MediaType>* types);
  HRESULT OutputSubtype(GUID* subtype);
  HRESULT SetOutputSubtype(GUID subtype);

  // With the filter mutex held.
  const GUID& OutputSubtypeSetting() const { return m_outputSubtype; }

 protected:
  Yuv12Filter(IUnknown* outer, LONG* objectCounter, REFCLSID classId, REFCLSID propertyPage, REFGUID outputSubtype,
              bool convertsEmptySamples);

  Yuv12InputPin& Input() override = 0;
  Yuv12OutputPin& Output() override = 0;

 private:
  GUID m_outputSubtype;
};

}  // namespace ryxds
